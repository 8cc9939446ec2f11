#pragma once

#include <QString>

namespace rr {

// Receives the suggestion the user chose in the generator panel. The panel stays open; the
// delegate closes it.
class QVPasswordGeneratorPanelDelegate {
  public:
    virtual ~QVPasswordGeneratorPanelDelegate() = default;
    // Never called with an empty password.
    virtual void passwordGeneratorPanelDidChoose(const QString& password) = 0;
};

} // namespace rr
