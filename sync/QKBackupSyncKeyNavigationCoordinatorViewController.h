#pragma once

#include "sync/QKSyncKeySetupPages.h"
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
    explicit QKBackupSyncKeyNavigationCoordinatorViewController(QKSyncKeySetupContextPtr context,
                                                                QObject* parent = nullptr);

    const QKSyncKeySetupContextPtr& context() const { return m_context; }
    bool presentedIndependently() const { return m_presentedIndependently; }
    void setPresentedIndependently(bool independent) { m_presentedIndependently = independent; }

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

    QKSyncKeySetupContextPtr m_context;
    bool m_presentedIndependently = false;
};

} // namespace rr
