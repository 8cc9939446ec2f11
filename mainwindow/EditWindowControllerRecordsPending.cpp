// Placeholders until the record actions are merged; removed then.
#include "mainwindow/EditWindowController.h"

#include "platform/foundation/Log.h"

namespace rr {

void EditWindowController::removeCategory(QObject* sender)
{
    (void)sender;
    QVLog("Deleting a category is not available in this build");
}

void EditWindowController::removeEntry(QObject* sender)
{
    (void)sender;
    QVLog("Deleting entries is not available in this build");
}

} // namespace rr
