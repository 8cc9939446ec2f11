#pragma once

#include "sync/QKSyncKeyServices.h"
#include "uikit/QKNavigationCoordinatorViewController.h"

#include <functional>
#include <memory>

namespace rr {

// The backup wizard: print the key, write down its words or save it as a file. It fills the
// "Backup Sync Key" window on its own, or runs inside the set-up of a new key, which then goes
// on to its last page.
class QKBackupSyncKeyNavigationCoordinatorViewController : public QKNavigationCoordinatorViewController {
    Q_OBJECT
  public:
    using CoordinatorFactory = std::function<std::unique_ptr<QKNavigationCoordinatorViewController>()>;

    explicit QKBackupSyncKeyNavigationCoordinatorViewController(QKSyncKeyServices services,
                                                                QObject* parent = nullptr);

    const QKSyncKeyServices& services() const { return m_services; }
    bool presentedIndependently() const { return m_presentedIndependently; }
    void setPresentedIndependently(bool independent) { m_presentedIndependently = independent; }
    // Embedded: the coordinator the set-up goes on with once the backup is done or put off.
    void setMakeCompletedCoordinator(CoordinatorFactory factory) { m_makeCompleted = std::move(factory); }

    void didBackupSyncKey();
    void didNotBackupSyncKey();
    void popTopViewControllerWithCompletion(Completion completion) override;
    // Closing the window: no print starts any more, and the next opening begins at the landing page.
    void windowWillClose();

  protected:
    std::unique_ptr<QKNavigationContentViewController> makeLandingViewController() override;
    void viewWillAppear() override;

  private:
    friend class QKBackupSyncKeyLandingViewController;
    void moveOn();
    void _updateBackButton();

    QKSyncKeyServices m_services;
    bool m_presentedIndependently = false;
    CoordinatorFactory m_makeCompleted;
};

} // namespace rr
