#pragma once

#include "platform/ui/WindowController.h"
#include "sync/QKSyncKeySetupPages.h"

namespace rr {

class QKBackupSyncKeyNavigationCoordinatorViewController;
class QKNavigationWindow;

// The "Backup Sync Key" window: the backup wizard on its own. Made once per vault document and
// reused; every opening starts at the wizard's first page.
class QKBackupSyncKeyWindowController : public WindowController {
    Q_OBJECT
  public:
    explicit QKBackupSyncKeyWindowController(QKSyncKeySetupContextPtr context, QObject* parent = nullptr);

    QKBackupSyncKeyNavigationCoordinatorViewController* navCoordinator() const;
    QKNavigationWindow* navigationWindow();

  protected:
    QWidget* makeWindow() override;
    void windowDidLoad() override;
    void windowWillClose() override;

  private:
    QKSyncKeySetupContextPtr m_context;
};

} // namespace rr
