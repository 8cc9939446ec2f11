// The main window's side of its toolbar and commands: MainWindowToolbar reads the window for
// the command rules, MainWindowCommandTable carries the commands out.
#include "mainwindow/EditWindowController.h"

#include "editing/QKImageViewController.h"
#include "mainwindow/MainWindowCommandTable.h"

namespace rr {

QKToolbarItem* EditWindowController::toolbarItemForItemIdentifier(const QString& identifier,
                                                                  bool willBeInsertedIntoToolbar)
{
    return m_toolbar.itemForIdentifier(identifier, willBeInsertedIntoToolbar);
}

std::optional<bool> EditWindowController::validateToolbarItem(QKToolbarItem* item)
{
    return m_toolbar.validateToolbarItem(item);
}

std::optional<bool> EditWindowController::validatePasteboardToolbarItem(QKPasteboardToolbarItem* item)
{
    return m_toolbar.validatePasteboardToolbarItem(item);
}

MenuItemValidation EditWindowController::validateMenuItem(const QString& command) const
{
    return m_toolbar.validateMenuItem(command);
}

bool EditWindowController::validateUserInterfaceItem(const QString& command) const
{
    return m_toolbar.validateUserInterfaceItem(command);
}

namespace {

// Shared by the three methods below, so that validating, answering and performing agree on which
// commands an edited image takes over. The comparison is case-sensitive.
bool isUndoOrRedo(const QString& command)
{
    return command == QLatin1String("undo") || command == QLatin1String("redo");
}

} // namespace

ValidationState EditWindowController::validateItem(const ValidatedItem& item, ValidationState proposed)
{
    // An image record being edited takes Undo and Redo wherever the window's keyboard is.
    if (QKImageViewController* image = m_detailPane.editedImageViewer(); image && isUndoOrRedo(item.command))
        return image->validateItem(item, proposed);
    // Without an edited image, Undo and Redo follow the toolbar's rules like other commands.
    return m_toolbar.validateItem(item, proposed, menuItem(item.command));
}

// Has to match performCommand: Undo and Redo are answered outside the table only while an image
// record is being edited, which is also when they are sent to its viewer.
bool EditWindowController::respondsToCommand(const QString& command) const
{
    return MainWindowCommandTable::contains(command) ||
           (isUndoOrRedo(command) && m_detailPane.editedImageViewer());
}

void EditWindowController::performCommand(const QString& command, QObject* sender)
{
    // Tried before the table, so an edited image gets Undo and Redo even if the table has them
    // too.
    if (QKImageViewController* image = m_detailPane.editedImageViewer(); image && isUndoOrRedo(command)) {
        image->performCommand(command, sender);
        return;
    }
    // An empty result means there is nothing to tell; any other text is passed on to the notice
    // that the command is not available yet.
    if (const QString later = MainWindowCommandTable::perform(*this, command); !later.isEmpty())
        showNotAvailableYet(later);
}

} // namespace rr
