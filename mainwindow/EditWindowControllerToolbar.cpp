// The main window's side of its toolbar and commands: MainWindowToolbar reads the window for
// the command rules, MainWindowCommandTable carries the commands out.
#include "mainwindow/EditWindowController.h"

#include "editing/QKQuickLookWindowController.h"
#include "mainwindow/MainWindowCommandTable.h"

namespace rr {

bool EditWindowController::respondsToCommand(const QString& command) const
{
    return MainWindowCommandTable::contains(command);
}

void EditWindowController::performCommand(const QString& command, QObject* sender)
{
    (void)sender;
    if (const QString later = MainWindowCommandTable::perform(*this, command); !later.isEmpty())
        showNotAvailableYet(later);
}

QList<DMEntryPtr> EditWindowController::commandTargetRecords() const
{
    return entriesAtIndexes(_targetIndexSetForTableView(m_entriesView));
}

QWidget* EditWindowController::largeTypeWindow() const
{
    return m_quickLookWC && m_quickLookWC->isWindowLoaded() ? m_quickLookWC->window() : nullptr;
}

} // namespace rr
