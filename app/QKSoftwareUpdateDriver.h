#pragma once

#include "frameworks/CoreRurureru/SoftwareUpdater.h"

#include <QPointer>
#include <functional>

class QWidget;

namespace rr {

class Alert;

// What the user sees of a check: a found release is offered for download (installing stays
// with the package manager); the user's own checks also hear that all is up to date, or why
// the check failed. Background checks only ever offer a release.
class QKSoftwareUpdateDriver : public SoftwareUpdaterUserDriver {
  public:
    using WindowProvider = std::function<QWidget*()>;

    explicit QKSoftwareUpdateDriver(WindowProvider window);
    void setUpdater(SoftwareUpdater* updater) { m_updater = updater; }

    void showCheckResult(const SoftwareUpdateCheckResult& result, SoftwareUpdateCheckKind kind) override;

    // The texts of a result that is not an offer; empty for an offer.
    static QString messageForOutcome(SoftwareUpdateCheckResult::Outcome outcome);
    static QString informativeTextForResult(const SoftwareUpdateCheckResult& result);

  private:
    void offer(const SoftwareUpdateItem& item);
    void present(Alert* alert, std::function<void(int returnCode)> completion);

    WindowProvider m_window;
    QPointer<SoftwareUpdater> m_updater;
};

} // namespace rr
