#pragma once

#include <QString>

namespace rr {

// Told by the suggestion list which row's text to preview in the field (shouldCloseWindow false,
// a row became selected) or to take as the value (true, a row was clicked).
class QKAutoCompleteSuggestionSelectedDelegate {
  public:
    virtual ~QKAutoCompleteSuggestionSelectedDelegate() = default;
    virtual void suggestionSelectionChanged(const QString& text, bool shouldCloseWindow) = 0;
};

} // namespace rr
