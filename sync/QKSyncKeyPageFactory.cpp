#include "sync/QKSyncKeyPageFactory.h"

namespace rr::QKSyncKeyPageFactory {

// The backup pages are not part of this build yet.

std::unique_ptr<QKNavigationContentViewController> makeRescueWordlistPage(QKRescueWordlistViewDelegate*,
                                                                          const QKSyncKeySetupContextPtr&)
{
    return nullptr;
}

std::unique_ptr<QKSyncKeySetterViewController> makeImportFilePage(const QKSyncKeySetupContextPtr&)
{
    return nullptr;
}

std::unique_ptr<QKNavigationCoordinatorViewController> makeBackupCoordinator(const QKSyncKeySetupContextPtr&)
{
    return nullptr;
}

void setupBackupReminder() {}

void removeBackupReminder() {}

} // namespace rr::QKSyncKeyPageFactory
