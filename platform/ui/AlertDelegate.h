#pragma once

namespace rr {

class Alert;

// Answers the Help button of an alert. The alert stays up whatever the answer.
class AlertDelegate {
  public:
    virtual ~AlertDelegate() = default;
    // True when help was shown for the alert.
    virtual bool alertShowHelp(Alert& alert) = 0;
};

} // namespace rr
