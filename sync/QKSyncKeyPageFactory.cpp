/*
 * Ties the set-up flow to its concrete backup pages: callers get them as base-class pointers and
 * need not include the page headers. Each maker returns a new page that the caller owns.
 */
#include "sync/QKSyncKeyPageFactory.h"

#include "sync/QKBackupSyncKeyNavigationCoordinatorViewController.h"
#include "sync/QKBackupSyncKeyReminder.h"
#include "sync/QKRescueWordlistViewController.h"
#include "sync/QKSyncKeyImportFileViewController.h"

namespace rr::QKSyncKeyPageFactory {

std::unique_ptr<QKNavigationContentViewController>
makeRescueWordlistPage(QKRescueWordlistViewDelegate* delegate, const QKSyncKeySetupContextPtr&)
{
    auto page = std::make_unique<QKRescueWordlistViewController>();
    // Editable, because here the user types the words in rather than reading them.
    page->setEditable(true);
    page->setDelegate(delegate);
    return page;
}

std::unique_ptr<QKSyncKeySetterViewController> makeImportFilePage(const QKSyncKeySetupContextPtr& context)
{
    return std::make_unique<QKSyncKeyImportFileViewController>(context);
}

std::unique_ptr<QKNavigationCoordinatorViewController>
makeBackupCoordinator(const QKSyncKeySetupContextPtr& context)
{
    auto coordinator = std::make_unique<QKBackupSyncKeyNavigationCoordinatorViewController>(context);
    // Marks the wizard as a step of the set-up flow rather than something opened by itself.
    coordinator->setPresentedIndependently(false);
    return coordinator;
}

void setupBackupReminder()
{
    QKBackupSyncKeyReminder::setupReminder();
}

void removeBackupReminder()
{
    QKBackupSyncKeyReminder::removeReminder();
}

} // namespace rr::QKSyncKeyPageFactory
