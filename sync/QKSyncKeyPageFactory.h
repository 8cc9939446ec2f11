#pragma once

#include "sync/QKSyncKeySetupPages.h"

#include <memory>

namespace rr {

// The backup pages the set-up flow leads to: the word-list entry page, the key-file page and the
// backup wizard that follows a new key. Each answers nullptr while this build has no such page;
// the flow then does without it (the button is hidden, or the wizard goes straight on).
namespace QKSyncKeyPageFactory {

// The word list to type a key in; it reports the key to the delegate.
std::unique_ptr<QKNavigationContentViewController>
makeRescueWordlistPage(QKRescueWordlistViewDelegate* delegate, const QKSyncKeySetupContextPtr& context);
// Opens the key file of its importFileURL and hands the key to its syncKeySetterDelegate.
std::unique_ptr<QKSyncKeySetterViewController> makeImportFilePage(const QKSyncKeySetupContextPtr& context);
// The backup wizard after a new key; it ends by handing the window to the "complete" coordinator.
std::unique_ptr<QKNavigationCoordinatorViewController>
makeBackupCoordinator(const QKSyncKeySetupContextPtr& context);
// The reminder to back a new key up, and its removal once the key is deleted.
void setupBackupReminder();
void removeBackupReminder();

} // namespace QKSyncKeyPageFactory

} // namespace rr
