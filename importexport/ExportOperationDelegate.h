#pragma once

#include "importexport/ImportServiceError.h"

namespace rr {

// What an export reports to the main window; the implementing class must also be a QObject.
class ExportOperationDelegate {
  public:
    virtual ~ExportOperationDelegate() = default;
    virtual void exportStarted() = 0;
    virtual void exportCompleted() = 0;
    // The exception's reason is what the user is shown.
    virtual void exportFailed(const NamedException& exception) = 0;
};

} // namespace rr
