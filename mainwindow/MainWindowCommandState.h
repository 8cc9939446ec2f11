#pragma once

#include "platform/ui/ValidationState.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

namespace rr {

// Everything the main window's command rules look at, read from the window in one go. The
// rules below are plain functions of it, so a test can build any state directly.
struct MainWindowCommandState {
    enum class FirstResponder { Other, FieldsTable, AttachmentsView };
    // The field a Magnify command would show.
    struct QuickLookField {
        QString labelName;
        bool isNote = false;
        bool valueIsEmpty = false;
    };

    // Application and window.
    bool locked = false;
    bool setupMode = false;
    bool applyingLargeChangeset = false;
    bool blockingOperation = false;
    bool syncInProgress = false;
    bool sessionBlocksDatabaseOperations = false;
    // The application's answer for actions that may run during a sync.
    std::function<bool(const QString& command)> validDuringSync;
    bool mainWindowFrontmost = true;
    bool toolbarVisible = true;
    bool isEditing = false;

    // Source list: the selected rows (rows below 5 are the fixed rows and the heading).
    QList<int> selectedSourceRows;
    int categoryCount = 0;

    // Entry list: whether a row is selected or right-clicked, and the favourite flag of each
    // row a record command would act on (the clicked row, or the selection).
    bool hasSelectedEntryRow = false;
    bool hasClickedEntryRow = false;
    QList<bool> targetRowsFavorite;

    // The record shown in the detail pane: 0 entry, 1 note, 2 image.
    std::optional<int> selectedEntryKind;

    // Entry editor.
    FirstResponder firstResponder = FirstResponder::Other;
    bool fieldsSelected = false;
    bool attachmentsAllowCopy = false;
    bool attachmentsAllowPaste = false;
    // The editor shows its Attachments tab: Add and Remove act on attachments.
    bool attachmentsTabSelected = false;
    // Some attachment is selected or right-clicked there.
    bool attachmentsHaveTargets = false;
    std::optional<QuickLookField> quickLookField;
    bool showProtectedFields = false;
    // The editor's own say on its commands (enabled, hidden, title); none means it does not object.
    std::function<ValidationState(const QString& command)> entryEditorValidates;

    // The record pasteboard holds something paste can read.
    bool recordPasteboardReadable = false;

    // Cloud sync configuration.
    int syncServiceType = -1;
    bool hasHaltingError = false;
    bool autoSyncEnabled = false;

    // The source list's selected row, or -1.
    int sourceRow() const { return selectedSourceRows.isEmpty() ? -1 : selectedSourceRows.first(); }
    bool categorySelected() const;
};

// A menu item's answer: the usual state, and an image to show when not empty.
struct MenuItemValidation {
    ValidationState state;
    QString imageName;
};

namespace MainWindowCommands {

// Toolbar items (their own rule, and the Sync item's checks before it).
bool validateToolbarItem(const QString& command, const MainWindowCommandState& state);
bool validatePasteboardToolbarItem(const QString& command, const MainWindowCommandState& state);
bool validateSyncToolbarItem(const MainWindowCommandState& state);
// The Sync item's tool tip: why it is disabled, by service type.
QString syncToolbarItemToolTip(bool enabled, int syncServiceType);
// The entry editor's rule for its toolbar items (the Masking item is active in view mode only).
bool validateEntryToolbarItem(const MainWindowCommandState& state, bool activeOnEditOnly,
                              bool activeOnViewOnly);

// Menu items: enabled, hidden, title, state and image.
MenuItemValidation validateMenuItem(const QString& command, const MainWindowCommandState& state);
// Items validated through neither a menu nor the toolbar.
bool validateUserInterfaceItem(const QString& command, const MainWindowCommandState& state);

} // namespace MainWindowCommands

} // namespace rr
