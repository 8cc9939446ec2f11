/*
 * Checks which toolbar items and menu commands the main window offers and when they are enabled,
 * hidden, retitled or ticked. Most tests need no window: they start from the state of
 * unlockedWithEntry(), let a table case change it, and pass it with a command name to the
 * validation functions of MainWindowCommands. Others make items through the window controller and
 * check their labels, commands and delegates. The last two open a real window, log in and lock
 * again, to show that toolbar, menu and command router follow the same rules. In those, an action
 * shows a new state only after it has been validated again.
 */
#include "frameworks/CoreRurureru/CoreRurureruKeys.h"
#include "mainwindow/MainWindowCommandState.h"
#include "mainwindow/QKPasteboardToolbarItem.h"
#include "mainwindow/QKSearchToolbarItem.h"
#include "mainwindow/QKToolbarItem.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/CommandRouter.h"
#include "tests/mainwindow/MainWindowFixture.h"

#include "uikit/QKTableView.h"
#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QLineEdit>
#include <QMainWindow>
#include <QToolBar>
#include <functional>
#include <gtest/gtest.h>

namespace rr::test {
namespace {

using Check = ValidationState::Check;
using FirstResponder = MainWindowCommandState::FirstResponder;
using Change = std::function<void(MainWindowCommandState&)>;

// The usual working state: unlocked, a category selected, its first entry shown.
MainWindowCommandState unlockedWithEntry()
{
    // The table cases start from this state, so changing a value here can turn the expected result
    // of cases that never mention it.
    MainWindowCommandState state;
    // Row 5 counts as a category that can be edited and deleted. The cases below use rows 0 to 3
    // for Favorites, Recents, Journal and History, which cannot.
    state.selectedSourceRows = {5};
    // Moving an entry needs somewhere to move it to: with a count of 1 the move command is
    // refused.
    state.categoryCount = 2;
    state.hasSelectedEntryRow = true;
    // One flag for each row the favorite command would act on, so the length of the list matters
    // as well as its values. An empty list means there is nothing to toggle.
    state.targetRowsFavorite = {false};
    // Kind 0 is an entry with fields that can be masked. The cases use 1 for a note and 2 for an
    // image.
    state.selectedEntryKind = 0;
    // Service 2 can be started by hand, so the sync item is enabled. It is not the cloud service,
    // which is 0, so the cloud menu items stay hidden.
    state.syncServiceType = 2;
    return state;
}

// What a locked window holds: the lists are drained.
void locked(MainWindowCommandState& s)
{
    // The whole state is replaced, so anything set before this call is lost. A test that wants
    // more than the lock has to add it afterwards.
    s = MainWindowCommandState{};
    s.locked = true;
    s.syncServiceType = 2;
}
// The source row stays as it is, so with the usual row 5 there is still a category for Copy and
// Delete to act on.
void noEntrySelected(MainWindowCommandState& s)
{
    s.hasSelectedEntryRow = false;
    s.targetRowsFavorite.clear();
    // Having no kind is different from kind 0, which would stand for a selected entry.
    s.selectedEntryKind.reset();
}

// ---------------------------------------------------------------------------------------------
// Identifier lists

TEST(ToolbarIdentifiers, AllowedListHoldsEveryItemAndTheFlexibleSpace)
{
    const QStringList allowed = EditWindowController::toolbarAllowedItemIdentifiers();
    // The lists are compared as a whole, so the order counts too, not just which identifiers are
    // in it.
    EXPECT_EQ(allowed, (QStringList{QKToolbarLockItemIdentifier, QKToolbarSyncItemIdentifier,
                                    QKToolbarAddCategoryItemIdentifier, QKToolbarRemoveDocumentItemIdentifier,
                                    QKToolbarAddDocumentItemIdentifier, QKToolbarCopyDocumentItemIdentifier,
                                    QKToolbarPasteItemIdentifier, QKToolbarGeneratorItemIdentifier,
                                    QKToolbarMaskingItemIdentifier, QKToolbarSearchItemIdentifier,
                                    QKToolbarNoteItemIdentifier, QKToolbarIntegrityCheckItemIdentifier,
                                    QKToolbarFlexibleSpaceItemIdentifier}));
    // An identifier in a default set but not in the allowed list would be an item the toolbar is
    // not meant to hold, so both sets are checked against that list.
    for (const QStringList& defaults : {EditWindowController::_legacyDefaultToolbarItems(),
                                        EditWindowController::_currentDefaultToolbarItems()}) {
        for (const QString& identifier : defaults)
            EXPECT_TRUE(allowed.contains(identifier)) << identifier.toStdString();
        EXPECT_FALSE(defaults.contains(QKToolbarIntegrityCheckItemIdentifier)) << "only in the palette";
    }
}

TEST(ToolbarIdentifiers, DefaultSetFollowsTheSetupVersion)
{
    // The older set has twelve entries: the note item is among them, and the flexible space stands
    // before Copy.
    const QStringList legacy{QKToolbarLockItemIdentifier,           QKToolbarSyncItemIdentifier,
                             QKToolbarRemoveDocumentItemIdentifier, QKToolbarAddCategoryItemIdentifier,
                             QKToolbarAddDocumentItemIdentifier,    QKToolbarNoteItemIdentifier,
                             QKToolbarFlexibleSpaceItemIdentifier,  QKToolbarCopyDocumentItemIdentifier,
                             QKToolbarPasteItemIdentifier,          QKToolbarGeneratorItemIdentifier,
                             QKToolbarMaskingItemIdentifier,        QKToolbarSearchItemIdentifier};
    // The newer set has eleven entries: the note item is gone, and the flexible space has moved
    // behind Paste.
    const QStringList current{QKToolbarLockItemIdentifier,           QKToolbarSyncItemIdentifier,
                              QKToolbarRemoveDocumentItemIdentifier, QKToolbarAddCategoryItemIdentifier,
                              QKToolbarAddDocumentItemIdentifier,    QKToolbarCopyDocumentItemIdentifier,
                              QKToolbarPasteItemIdentifier,          QKToolbarFlexibleSpaceItemIdentifier,
                              QKToolbarGeneratorItemIdentifier,      QKToolbarMaskingItemIdentifier,
                              QKToolbarSearchItemIdentifier};
    // The line runs at 5.0, and an empty version counts as old. 4.9.12 stays below it in spite of
    // its third part, and 10.0 lies above it, although a comparison as text would put "10.0"
    // before "5.0".
    const std::pair<const char*, const QStringList*> cases[] = {
        {"", &legacy},     {"4.9", &legacy},    {"4.9.12", &legacy}, {"5.0.0", &current},
        {"5.0", &current}, {"5.1.2", &current}, {"10.0", &current}};
    for (const auto& [version, expected] : cases)
        EXPECT_EQ(MainWindowToolbar::defaultItemIdentifiersForSetupVersion(QString::fromLatin1(version)),
                  *expected)
            << "setup version '" << version << "'";

    // Declared before the controller, so it is in place when the controller is made and is taken
    // down after it.
    TemporaryHome home;
    EditWindowController controller;
    EXPECT_EQ(controller.toolbarDefaultItemIdentifiers(), legacy) << "no stored setup version";
    // The controller is the one already asked above, so its different answer shows that the stored
    // version is read again on each call, not remembered from the first.
    UserDefaults::standardUserDefaults().setObject(QStringLiteral("5.2.0"), QKSetupVersionKey);
    EXPECT_EQ(controller.toolbarDefaultItemIdentifiers(), current);
}

// ---------------------------------------------------------------------------------------------
// Items

struct ItemCase {
    QString identifier;
    const char* label;
    // Differs from the label for three items only: Sync, Generator and Show Masked have a longer
    // text in the palette.
    const char* paletteLabel;
    // The name by which the validation functions and the command router know the action.
    const char* command;
};

TEST(ToolbarItems, EachIdentifierMakesItsItemAndAnUnknownOneNone)
{
    TemporaryHome home;
    EditWindowController controller;
    controller.window();
    const ItemCase cases[] = {
        {QKToolbarLockItemIdentifier, "Lock Rurureru", "Lock Rurureru", "lockApplication"},
        {QKToolbarSyncItemIdentifier, "Sync", "Start Sync", "startSync"},
        {QKToolbarRemoveDocumentItemIdentifier, "Delete", "Delete", "delete"},
        {QKToolbarAddDocumentItemIdentifier, "New Entry", "New Entry", "addEntry"},
        {QKToolbarAddCategoryItemIdentifier, "New Category", "New Category", "addCategory"},
        {QKToolbarGeneratorItemIdentifier, "Generator", "Random Password Generator", "showPasswordGenerator"},
        {QKToolbarNoteItemIdentifier, "New Note", "New Note", "addNote"},
        {QKToolbarIntegrityCheckItemIdentifier, "Integrity Check", "Integrity Check", "integrityCheck"},
        {QKToolbarCopyDocumentItemIdentifier, "Copy", "Copy", "copy"},
        {QKToolbarPasteItemIdentifier, "Paste", "Paste", "paste"},
        {QKToolbarMaskingItemIdentifier, "Show Masked", "Show Masked Fields", "toggleAllMaskedFields"},
        {QKToolbarSearchItemIdentifier, "Search", "Search", "searchEntries"},
    };
    for (const ItemCase& c : cases) {
        SCOPED_TRACE(c.identifier.toStdString());
        // The second argument tells whether the item is going into the toolbar; false asks for one
        // for the palette. The caller owns the result, hence the unique_ptr.
        std::unique_ptr<QKToolbarItem> item(controller.toolbarItemForItemIdentifier(c.identifier, false));
        // A missing item ends the whole test, not just this case, because the checks below use the
        // pointer.
        ASSERT_TRUE(item);
        EXPECT_EQ(item->itemIdentifier(), c.identifier);
        EXPECT_EQ(item->label(), QString::fromUtf8(c.label));
        EXPECT_EQ(item->paletteLabel(), QString::fromUtf8(c.paletteLabel));
        EXPECT_EQ(item->command(), QString::fromUtf8(c.command));
        auto* pasteboardItem = qobject_cast<QKPasteboardToolbarItem*>(item.get());
        const bool isPasteboardItem = c.identifier == QKToolbarCopyDocumentItemIdentifier ||
                                      c.identifier == QKToolbarPasteItemIdentifier;
        // Copy and Paste must be pasteboard items and the other ten must not, so an item made with
        // the wrong class fails in either direction.
        ASSERT_EQ(pasteboardItem != nullptr, isPasteboardItem);
        if (pasteboardItem) {
            // Type 0 stands for Copy and 1 for Paste.
            EXPECT_EQ(pasteboardItem->itemType(), c.identifier == QKToolbarPasteItemIdentifier ? 1 : 0);
            // Pasteboard items ask a delegate of their own, set separately from the one of the
            // plain items, but for both the controller is the one that answers.
            EXPECT_EQ(pasteboardItem->pasteboardDelegate(), &controller);
        } else {
            EXPECT_EQ(item->delegate(), &controller);
        }
    }
    // Here the second argument is true: even an item about to be inserted is not made for an
    // identifier the controller does not know.
    EXPECT_EQ(controller.toolbarItemForItemIdentifier(QStringLiteral("QKToolbarPrintItemIdentifier"), true),
              nullptr);
    EXPECT_EQ(controller.toolbarItemForItemIdentifier(QKToolbarFlexibleSpaceItemIdentifier, true), nullptr)
        << "the toolbar makes the space itself";
}

TEST(ToolbarItems, OnlyTheInsertedSearchItemTakesTheWindowsSearchField)
{
    TemporaryHome home;
    EditWindowController controller;
    controller.window();
    QLineEdit* field = controller.searchField();
    // The cast gives null for a missing item as well as for one of another class, so the single
    // assertion below covers both.
    auto* inPalette = qobject_cast<QKSearchToolbarItem*>(
        controller.toolbarItemForItemIdentifier(QKToolbarSearchItemIdentifier, false));
    ASSERT_TRUE(inPalette);
    // A widget can have only one parent, and the window has one search field. If the palette item
    // took it, the field would vanish from the toolbar.
    EXPECT_EQ(inPalette->searchField(), nullptr);
    // This item was never put into a toolbar, so it still belongs to the test.
    delete inPalette;
    // The toolbar made with the window already holds the one field.
    ASSERT_TRUE(controller.toolbarController().searchItem());
    EXPECT_EQ(controller.toolbarController().searchItem()->searchField(), field);
    // Being placed in the toolbar makes the field its child.
    EXPECT_EQ(field->parentWidget(), controller.toolbar());
    // A lower bound only, so the field may ask for more room than the constant.
    EXPECT_GE(field->minimumWidth(), QKSearchToolbarItem::kSearchFieldWidth);
}

// Answers as told, or not at all.
struct ScriptedValidation : QKToolbarItemValidation, QKPasteboardToolbarItemDelegate {
    // Three outcomes: true, false, and empty for a delegate that has no opinion, which is also how
    // it starts.
    std::optional<bool> answer;
    std::optional<bool> validateToolbarItem(QKToolbarItem*) override { return answer; }
    std::optional<bool> validatePasteboardToolbarItem(QKPasteboardToolbarItem*) override { return answer; }
};

TEST(ToolbarItems, ValidateTakesTheDelegatesAnswerAndKeepsTheStateWithoutOne)
{
    for (const bool pasteboard : {false, true}) {
        SCOPED_TRACE(pasteboard ? "pasteboard item" : "plain item");
        // Declared before the item, which keeps a pointer to it, so the delegate is destroyed
        // last.
        ScriptedValidation delegate;
        std::unique_ptr<QKToolbarItem> item;
        if (pasteboard) {
            // The pasteboard delegate cannot be set through the base class pointer, so the item is
            // set up by its own type first and only then handed to the unique_ptr.
            auto* copy = new QKPasteboardToolbarItem(QKToolbarCopyDocumentItemIdentifier);
            copy->setPasteboardDelegate(&delegate);
            item.reset(copy);
        } else {
            item = std::make_unique<QKToolbarItem>(QKToolbarLockItemIdentifier);
            item->setDelegate(&delegate);
        }
        // False comes first on purpose: an action is enabled when new, so staying disabled in the
        // next step shows that the old state was kept and not reset to the default.
        delegate.answer = false;
        item->validate();
        EXPECT_FALSE(item->isEnabled());
        delegate.answer.reset();
        item->validate();
        EXPECT_FALSE(item->isEnabled()) << "no answer leaves it as it was";
        delegate.answer = true;
        item->validate();
        EXPECT_TRUE(item->isEnabled());
    }
    QKToolbarItem orphan(QKToolbarLockItemIdentifier);
    // Disabled by hand for the same reason, since an untouched item would be enabled either way.
    orphan.setEnabled(false);
    orphan.validate();
    EXPECT_FALSE(orphan.isEnabled()) << "no delegate leaves it as it was";
}

// ---------------------------------------------------------------------------------------------
// Toolbar rules

struct ToolbarCase {
    const char* name;
    // An empty function leaves the usual state as it is.
    Change change;
    const char* command;
    bool enabled;
};

TEST(ToolbarValidation, ItemsFollowTheWindowState)
{
    // Two kinds of rule are mixed here. The lock, setup, a large change set and a blocking
    // operation refuse a command whatever is selected; after that, Delete and Edit look at the
    // selection. Delete takes an entry or, without one, a category, so it works on row 5 with no
    // entry, while Edit needs the entry.
    const ToolbarCase cases[] = {
        {"unlocked", {}, "addEntry", true},
        {"locked disables Lock", locked, "lockApplication", false},
        {"locked disables everything", locked, "addCategory", false},
        {"setup", [](auto& s) { s.setupMode = true; }, "lockApplication", false},
        {"large change set", [](auto& s) { s.applyingLargeChangeset = true; }, "lockApplication", false},
        {"blocking operation", [](auto& s) { s.blockingOperation = true; }, "addEntry", false},
        {"Lock while unlocked", {}, "lockApplication", true},
        {"Delete with an entry", {}, "delete", true},
        {"Delete with a category only", noEntrySelected, "delete", true},
        {"Delete on Favorites without an entry",
         [](auto& s) {
             // The entry has to go as well, because Delete is satisfied with an entry on any row;
             // the History case shows this with row 3. Only without one does it matter that row 0
             // is not a category.
             noEntrySelected(s);
             s.selectedSourceRows = {0};
         },
         "delete", false},
        {"Delete on Journal without an entry",
         [](auto& s) {
             noEntrySelected(s);
             s.selectedSourceRows = {2};
         },
         "delete", false},
        {"Delete on History with an entry", [](auto& s) { s.selectedSourceRows = {3}; }, "delete", true},
        {"Edit without an entry", noEntrySelected, "editEntry", false},
        {"Edit with an entry", {}, "editEntry", true},
    };
    for (const ToolbarCase& c : cases) {
        // Made anew for each case, so no change leaks into the next one.
        MainWindowCommandState state = unlockedWithEntry();
        // Calling an empty std::function throws, so cases without a change must skip the call.
        if (c.change)
            c.change(state);
        EXPECT_EQ(MainWindowCommands::validateToolbarItem(QString::fromLatin1(c.command), state), c.enabled)
            << c.name;
    }
}

TEST(ToolbarValidation, LockedDisablesEveryItemKind)
{
    MainWindowCommandState state;
    locked(state);
    // Set after locked(), which would wipe them. With a readable pasteboard and service 3, Paste
    // and Sync would be allowed in an unlocked window, so the lock alone accounts for their
    // refusal.
    state.recordPasteboardReadable = true;
    state.syncServiceType = 3;
    for (const char* command : {"lockApplication", "delete", "addEntry", "addNote", "showPasswordGenerator"})
        EXPECT_FALSE(MainWindowCommands::validateToolbarItem(QString::fromLatin1(command), state)) << command;
    EXPECT_FALSE(MainWindowCommands::validatePasteboardToolbarItem(QStringLiteral("copy"), state));
    EXPECT_FALSE(MainWindowCommands::validatePasteboardToolbarItem(QStringLiteral("paste"), state));
    EXPECT_FALSE(MainWindowCommands::validateSyncToolbarItem(state));
    // The same arguments are accepted for an unlocked window in the masking checks further down.
    EXPECT_FALSE(MainWindowCommands::validateEntryToolbarItem(state, false, true));
}

TEST(ToolbarValidation, CopyAndPasteFollowFocusSelectionAndPasteboard)
{
    // The focus decides what is meant. In the fields table or the attachments view only their own
    // selection counts, even though an entry is selected in the usual state. Anywhere else Copy
    // takes the entry, then the category, and Paste needs records on the pasteboard. The last case
    // shows that a command other than copy or paste is refused here.
    const ToolbarCase cases[] = {
        {"copy an entry", {}, "copy", true},
        {"copy a category", noEntrySelected, "copy", true},
        {"copy on Recents with nothing",
         [](auto& s) {
             // With no entry left, Copy falls back to the source row, and Recents is not a
             // category that could be copied.
             noEntrySelected(s);
             s.selectedSourceRows = {1};
         },
         "copy", false},
        {"copy with the fields table focused and no field",
         [](auto& s) { s.firstResponder = FirstResponder::FieldsTable; }, "copy", false},
        {"copy a selected field",
         [](auto& s) {
             s.firstResponder = FirstResponder::FieldsTable;
             s.fieldsSelected = true;
         },
         "copy", true},
        {"copy on attachments without a selection",
         [](auto& s) { s.firstResponder = FirstResponder::AttachmentsView; }, "copy", false},
        {"copy selected attachments",
         [](auto& s) {
             // The attachments view reports by itself whether it has something to copy, so the
             // selected entry plays no part.
             s.firstResponder = FirstResponder::AttachmentsView;
             s.attachmentsAllowCopy = true;
         },
         "copy", true},
        {"paste with an empty pasteboard", {}, "paste", false},
        {"paste records", [](auto& s) { s.recordPasteboardReadable = true; }, "paste", true},
        {"paste while the session blocks",
         [](auto& s) {
             // The pasteboard is readable, so the blocked session is the only reason left to
             // refuse.
             s.recordPasteboardReadable = true;
             s.sessionBlocksDatabaseOperations = true;
         },
         "paste", false},
        {"paste an image on attachments",
         [](auto& s) {
             // The session blocks here too, yet the paste is allowed: that block holds back pasted
             // records, not an image added to the attachments. A blocking operation is different
             // and is tested with records below.
             s.firstResponder = FirstResponder::AttachmentsView;
             s.attachmentsAllowPaste = true;
             s.sessionBlocksDatabaseOperations = true;
         },
         "paste", true},
        {"copy in setup", [](auto& s) { s.setupMode = true; }, "copy", false},
        {"paste during a blocking operation",
         [](auto& s) {
             s.recordPasteboardReadable = true;
             s.blockingOperation = true;
         },
         "paste", false},
        {"another action", {}, "cut", false},
    };
    for (const ToolbarCase& c : cases) {
        MainWindowCommandState state = unlockedWithEntry();
        if (c.change)
            c.change(state);
        EXPECT_EQ(MainWindowCommands::validatePasteboardToolbarItem(QString::fromLatin1(c.command), state),
                  c.enabled)
            << c.name;
    }
}

TEST(ToolbarValidation, SyncAndMaskingItemsAddTheirOwnChecks)
{
    // Services 2 and 3 can be started by hand. No service, the cloud (0) and service 1 cannot,
    // whatever the window's state.
    const std::pair<int, bool> services[] = {{-1, false}, {0, false}, {1, false}, {2, true}, {3, true}};
    for (const auto& [service, enabled] : services) {
        MainWindowCommandState state = unlockedWithEntry();
        state.syncServiceType = service;
        EXPECT_EQ(MainWindowCommands::validateSyncToolbarItem(state), enabled) << "service " << service;
        // Set on the same state, so a service that was enabled a moment ago must now be refused,
        // while the others simply stay so.
        state.blockingOperation = true;
        EXPECT_FALSE(MainWindowCommands::validateSyncToolbarItem(state)) << "the window's rule follows";
    }

    MainWindowCommandState state = unlockedWithEntry();
    // The two flags restrict the item to a mode: (false, true) is accepted only while viewing, and
    // (true, false) is accepted while editing.
    EXPECT_TRUE(MainWindowCommands::validateEntryToolbarItem(state, false, true));
    state.isEditing = true;
    EXPECT_FALSE(MainWindowCommands::validateEntryToolbarItem(state, false, true)) << "view mode only";
    EXPECT_TRUE(MainWindowCommands::validateEntryToolbarItem(state, true, false));
    // Started afresh, because isEditing would refuse the item before its kind was looked at.
    state = unlockedWithEntry();
    state.selectedEntryKind = 1;
    EXPECT_FALSE(MainWindowCommands::validateEntryToolbarItem(state, false, true))
        << "a note has no masked fields";
    state = unlockedWithEntry();
    state.applyingLargeChangeset = true;
    // With both flags false no mode is asked for, so the refusal can only come from the window's
    // own state.
    EXPECT_FALSE(MainWindowCommands::validateEntryToolbarItem(state, false, false));
}

// ---------------------------------------------------------------------------------------------
// Menu rules

struct MenuCase {
    const char* name;
    Change change;
    const char* command;
    bool enabled;
    // The defaults are expectations as well: a case that stops after enabled also claims that the
    // item is visible and has no title, tick or image set.
    bool hidden = false;
    QString title = {};
    // Empty means the command has no tick at all, which is not the same as Check::Off for one that
    // is unticked.
    std::optional<Check> check = std::nullopt;
    QString image = {};
};

void expectMenuCases(std::initializer_list<MenuCase> cases)
{
    // All five parts of the answer are compared without stopping at the first difference, so one
    // run shows everything that is wrong with a case.
    for (const MenuCase& c : cases) {
        MainWindowCommandState state = unlockedWithEntry();
        if (c.change)
            c.change(state);
        const MenuItemValidation result =
            MainWindowCommands::validateMenuItem(QString::fromLatin1(c.command), state);
        EXPECT_EQ(result.state.enabled, c.enabled) << c.name;
        EXPECT_EQ(result.state.hidden, c.hidden) << c.name;
        EXPECT_EQ(result.state.title, c.title) << c.name;
        EXPECT_EQ(result.state.check, c.check) << c.name;
        EXPECT_EQ(result.imageName, c.image) << c.name;
    }
}

void anotherWindowInFront(MainWindowCommandState& s)
{
    // The flag is true in a new state, so cases without this change are about the main window in
    // front.
    s.mainWindowFrontmost = false;
}

TEST(MenuValidation, WindowStateComesBeforeTheCommand)
{
    // The order of the checks shows in the exceptions. The toolbar command is answered before the
    // busy check and Add Image before the lock. During a sync, a command gets through only if
    // validDuringSync accepts it; otherwise the running sync refuses it, though the selection
    // would allow it.
    expectMenuCases({
        {"toolbar shown", {}, "toggleToolbarShown", true, false, "Hide Toolbar"},
        {"toolbar hidden, even while busy",
         [](auto& s) {
             // Both are set together to show that a busy window may still show its toolbar again,
             // with the title following the visibility.
             s.toolbarVisible = false;
             s.blockingOperation = true;
         },
         "toggleToolbarShown", true, false, "Show Toolbar"},
        {"large change set", [](auto& s) { s.applyingLargeChangeset = true; }, "showExport", false},
        {"blocking operation", [](auto& s) { s.blockingOperation = true; }, "addEntry", false},
        {"sync running", [](auto& s) { s.syncInProgress = true; }, "addEntry", false},
        {"session blocks", [](auto& s) { s.sessionBlocksDatabaseOperations = true; }, "showExport", false},
        {"sync running, action allowed by the application",
         [](auto& s) {
             s.syncInProgress = true;
             // The hook says yes to one command only, so the result depends on the name being
             // passed through to it.
             s.validDuringSync = [](const QString& command) { return command == QLatin1String("showHelp"); };
         },
         "showHelp", true},
        {"Add Image is always hidden", {}, "addImage", false, true},
        {"Add Image while locked", locked, "addImage", false, true},
        {"locked", locked, "showExport", false},
        {"locked import", locked, "showCSVImportChooser", false},
        {"locked PasswordBoss import", locked, "showPasswordBossImportChooser", false},
        {"PasswordBoss import during a sync", [](auto& s) { s.syncInProgress = true; },
         "showPasswordBossImportChooser", false},
        {"PasswordBoss import while blocked", [](auto& s) { s.blockingOperation = true; },
         "showPasswordBossImportChooser", false},
    });
}

TEST(MenuValidation, AnotherWindowInFrontKeepsOnlyImportAndExport)
{
    // Import and the export of everything or of the favorites do not depend on what is selected in
    // the main window, so they stay available. Exporting selected entries does, and so do the
    // commands that edit, mark or delete, so these are refused although the usual state still
    // holds an entry.
    expectMenuCases({
        {"export all", anotherWindowInFront, "showExport", true},
        {"export favourites", anotherWindowInFront, "showExportFavoritesImages", true},
        {"export format", anotherWindowInFront, "changeExportFormat", true},
        {"import", anotherWindowInFront, "show1PasswordPUXChooser", true},
        {"PasswordBoss import", anotherWindowInFront, "showPasswordBossImportChooser", true},
        {"import help", anotherWindowInFront, "showImportHelp", true},
        {"export selected", anotherWindowInFront, "showExportSelectedEntries", false},
        {"export selected in front", {}, "showExportSelectedEntriesImages", true},
        {"export selected without selection", noEntrySelected, "showExportSelectedEntries", false},
        {"new entry", anotherWindowInFront, "addEntry", false},
        {"edit entry", anotherWindowInFront, "editEntry", false},
        {"favourite", anotherWindowInFront, "toggleFavoriteStatus", false},
        {"delete category", anotherWindowInFront, "removeCategory", false},
    });
}

TEST(MenuValidation, RecordCommandsFollowTheSelection)
{
    // The rows are captured by value, because the returned function runs after this one has ended.
    auto onSourceRows = [](QList<int> rows) {
        return [rows](MainWindowCommandState& s) { s.selectedSourceRows = rows; };
    };
    // Deleting categories needs at least one source row and only categories among them: {5, 6}
    // passes, while {0, 6} fails because of Favorites. The last case shows the default for menus:
    // a command without a rule is enabled, unlike in the pasteboard check, which refuses one it
    // does not know.
    expectMenuCases({
        {"new category", noEntrySelected, "addCategory", true},
        {"new note on Journal", onSourceRows({2}), "addNote", true},
        {"delete category", {}, "removeCategory", true},
        {"delete categories", onSourceRows({5, 6}), "removeCategory", true},
        {"delete with Favorites among them", onSourceRows({0, 6}), "removeCategory", false},
        {"delete on History", onSourceRows({3}), "removeCategory", false},
        {"delete without a source row", onSourceRows({}), "removeCategory", false},
        {"edit category", {}, "editCategory", true},
        {"edit Journal", onSourceRows({2}), "editCategory", false},
        {"edit entry", {}, "editEntry", true},
        {"edit nothing", noEntrySelected, "editEntry", false},
        {"edit the right-clicked row",
         [](auto& s) {
             // Nothing is selected, but the row under the pointer is enough for the command to act
             // on.
             noEntrySelected(s);
             s.hasClickedEntryRow = true;
         },
         "editEntry", true},
        {"entry info", {}, "showEntryInfoWindow", true},
        {"entry info without entry", noEntrySelected, "showEntryInfoWindow", false},
        {"move", {}, "moveEntries", true},
        {"move with one category", [](auto& s) { s.categoryCount = 1; }, "moveEntries", false},
        {"move nothing", noEntrySelected, "moveEntries", false},
        {"unknown command", {}, "orderFrontColorPanel", true},
    });
}

TEST(MenuValidation, FavoriteToggleShowsTheStateOfItsRows)
{
    auto targets = [](QList<bool> favorites) {
        return [favorites](MainWindowCommandState& s) { s.targetRowsFavorite = favorites; };
    };
    // The tick sums up the rows: all false gives Off, all true On, and {true, false} Mixed. With
    // no rows the command is disabled and no tick is set, not even Off.
    expectMenuCases({
        {"none", targets({false, false}), "toggleFavoriteStatus", true, false, {}, Check::Off},
        {"all", targets({true, true}), "toggleFavoriteStatus", true, false, {}, Check::On},
        {"one of each", targets({true, false}), "toggleFavoriteStatus", true, false, {}, Check::Mixed},
        {"History rows",
         [](auto& s) {
             // A fixed row such as History blocks deleting a category, but not marking the entries
             // it lists.
             s.selectedSourceRows = {3};
             s.targetRowsFavorite = {true};
         },
         "toggleFavoriteStatus",
         true,
         false,
         {},
         Check::On},
        {"no row", noEntrySelected, "toggleFavoriteStatus", false},
        {"right-clicked row only",
         [](auto& s) {
             noEntrySelected(s);
             // The clicked row and its flag are set separately, as noEntrySelected() has emptied
             // the list the tick is taken from.
             s.hasClickedEntryRow = true;
             s.targetRowsFavorite = {true};
         },
         "toggleFavoriteStatus",
         true,
         false,
         {},
         Check::On},
    });
}

TEST(MenuValidation, FieldCommandsNeedAnEntryAndTheEditorsConsent)
{
    // Gives back a change with its own copies of the arguments, so it can stand in a table or be
    // applied at once to a state, as the case for a note does.
    auto field = [](QString label, bool isNote, bool empty) {
        return [=](MainWindowCommandState& s) {
            s.quickLookField = MainWindowCommandState::QuickLookField{label, isNote, empty};
        };
    };
    auto editorRefuses = [](MainWindowCommandState& s) {
        // Refuses whatever command it is asked about. The usual state sets no such function, and
        // the cases marked as agreeing rely on that counting as consent.
        s.entryEditorValidates = [](const QString&) {
            ValidationState refused;
            refused.enabled = false;
            return refused;
        };
    };
    // Magnifying is hidden, not just disabled, when there is nothing to magnify. The commands to
    // add and remove keep their title even when refused, and for them the editor's answer decides,
    // also for a note; showing the masked fields is refused for a note without asking.
    expectMenuCases({
        {"magnify a password", field("Password", false, false), "showQuickLook", true, false,
         "Magnify Password"},
        {"magnify an empty value", field("Password", false, true), "showQuickLook", false, true},
        {"magnify a note field", field("Notes", true, false), "showQuickLook", false, true},
        {"magnify without a field", {}, "showQuickLook", false, true},
        {"magnify in a note",
         [&](auto& s) {
             // The field alone would allow the command, as the first case shows, so the kind of
             // the entry is what hides it.
             field("Password", false, false)(s);
             s.selectedEntryKind = 1;
         },
         "showQuickLook", false, true},
        {"show masked fields", {}, "toggleAllMaskedFields", true},
        {"show masked fields of a note", [](auto& s) { s.selectedEntryKind = 1; }, "toggleAllMaskedFields",
         false},
        {"open field without entry", noEntrySelected, "launchField", false},
        {"show a field, editor refuses", editorRefuses, "toggleMasking", false},
        {"add field, editor agrees", {}, "addFieldOrAttachment", true, false, "Add Field"},
        {"add field to a note, editor refuses",
         [&](auto& s) {
             editorRefuses(s);
             s.selectedEntryKind = 1;
         },
         "addFieldOrAttachment", false, false, "Add Field"},
        {"remove field of a note, editor agrees", [](auto& s) { s.selectedEntryKind = 1; },
         "removeFieldOrAttachments", true, false, "Remove Field"},
        {"add on the attachments tab", [](auto& s) { s.attachmentsTabSelected = true; },
         "addFieldOrAttachment", true, false, "Add Attachment"},
        {"remove on the attachments tab, nothing selected", [](auto& s) { s.attachmentsTabSelected = true; },
         "removeFieldOrAttachments", false, false, "Remove Attachment"},
        {"remove a selected attachment",
         [](auto& s) {
             // On this tab the title speaks of attachments instead of fields. Removing also needs
             // a target, while adding works without one, as the case before shows.
             s.attachmentsTabSelected = true;
             s.attachmentsHaveTargets = true;
         },
         "removeFieldOrAttachments", true, false, "Remove Attachment"},
    });
}

TEST(MenuValidation, CloudItemsShowOnlyForTheCloudService)
{
    auto cloud = [](bool halted, bool autoSync) {
        return [=](MainWindowCommandState& s) {
            // The usual state has service 2, so these items appear only once the service is
            // switched to the cloud.
            s.syncServiceType = 0;
            s.hasHaltingError = halted;
            s.autoSyncEnabled = autoSync;
        };
    };
    // The titles name what a click will do, not the current state: with automatic sync on, the
    // item offers to turn it off and shows the offline image, and the other way round. The error
    // item needs both the cloud service and an error; either one alone leaves it hidden.
    expectMenuCases({
        {"halting error",
         cloud(true, true),
         "presentAlertForHaltingError",
         true,
         false,
         {},
         {},
         "lcloud.status.error.red"},
        {"no error", cloud(false, true), "presentAlertForHaltingError", false, true},
        {"error of another service", [](auto& s) { s.hasHaltingError = true; }, "presentAlertForHaltingError",
         false, true},
        {"auto sync on",
         cloud(false, true),
         "toggleRurureruCloudAutoSync",
         true,
         false,
         "Turn Off Automatic Sync",
         {},
         "lcloud.status.offline"},
        {"auto sync off",
         cloud(false, false),
         "toggleRurureruCloudAutoSync",
         true,
         false,
         "Turn On Automatic Sync",
         {},
         "lcloud.status.okay"},
        {"folder sync", {}, "toggleRurureruCloudAutoSync", false, true},
        {"cloud with another window in front",
         [&](auto& s) {
             // These items concern the service and not the window's selection, so they survive
             // another window in front, where most record commands are refused.
             cloud(true, true)(s);
             anotherWindowInFront(s);
         },
         "presentAlertForHaltingError",
         true,
         false,
         {},
         {},
         "lcloud.status.error.red"},
    });
}

TEST(UserInterfaceValidation, GenericItemsFollowTheirOwnTable)
{
    // This table is looser in one place and stricter in others than the one for menus. A command
    // without a rule is enabled even while locked, so showExport passes here but not as a menu
    // item. Adding a field to a note is refused outright, without the editor being asked, and
    // showBackups is refused even in the usual state.
    const ToolbarCase cases[] = {
        {"new entry", {}, "addEntry", true},
        {"new note while busy", [](auto& s) { s.blockingOperation = true; }, "addNote", false},
        {"delete entry", {}, "removeEntry", true},
        {"delete no entry", noEntrySelected, "removeEntry", false},
        {"delete category", {}, "removeCategory", true},
        {"delete a fixed row", [](auto& s) { s.selectedSourceRows = {1}; }, "removeCategory", false},
        {"edit entry", noEntrySelected, "editEntry", false},
        {"edit category", [](auto& s) { s.selectedSourceRows = {4}; }, "editCategory", false},
        {"add field to a note", [](auto& s) { s.selectedEntryKind = 1; }, "addFieldOrAttachment", false},
        {"get info locked", locked, "getInfo", false},
        {"get info", {}, "getInfo", true},
        {"labels locked", locked, "editTypes", false},
        {"backups", {}, "showBackups", false},
        {"masked fields of an image", [](auto& s) { s.selectedEntryKind = 2; }, "toggleAllMaskedFields",
         false},
        {"anything else while locked", locked, "showExport", true},
    };
    for (const ToolbarCase& c : cases) {
        MainWindowCommandState state = unlockedWithEntry();
        if (c.change)
            c.change(state);
        EXPECT_EQ(MainWindowCommands::validateUserInterfaceItem(QString::fromLatin1(c.command), state),
                  c.enabled)
            << c.name;
    }
}

// ---------------------------------------------------------------------------------------------
// The window

TEST(MainWindowToolbar, ShowsOnlyWhileUnlockedAndValidatesAgainstTheWindow)
{
    // The window starts locked and empty, which the first check relies on.
    MainWindowUnderTest window;
    EditWindowController& controller = *window.controller;
    QToolBar* toolbar = controller.toolbar();
    ASSERT_TRUE(toolbar);
    EXPECT_TRUE(toolbar->isHidden()) << "no toolbar over the lock screen";
    QStringList shown;
    // The flexible space is not a QKToolbarItem, so the cast skips it. That is why it is taken out
    // of the expected list below.
    for (QAction* action : toolbar->actions())
        if (auto* item = qobject_cast<QKToolbarItem*>(action))
            shown.append(item->itemIdentifier());
    QStringList expected = controller.toolbarDefaultItemIdentifiers();
    expected.removeAll(QKToolbarFlexibleSpaceItemIdentifier);
    EXPECT_EQ(shown, expected);

    window.loginWith(QString::fromUtf8(FakeVaultDocument::kPassword));
    ASSERT_FALSE(controller.isShowingLoginView());
    EXPECT_FALSE(toolbar->isHidden());
    controller.selectCategory(EditWindowController::kFirstCategoryRow);
    // Delete, Copy and the masking item are judged by this entry, so without one the checks that
    // follow would mean nothing.
    ASSERT_TRUE(controller.selectedEntry());
    // Validated directly, so the checks need not wait for the event loop. After the later
    // selection changes it is left to the window to do this by itself.
    controller.validateVisibleToolbarItems();
    EXPECT_TRUE(controller.toolbarController().item(QKToolbarLockItemIdentifier)->isEnabled());
    EXPECT_TRUE(controller.toolbarController().item(QKToolbarRemoveDocumentItemIdentifier)->isEnabled());
    EXPECT_TRUE(controller.toolbarController().item(QKToolbarCopyDocumentItemIdentifier)->isEnabled());
    EXPECT_FALSE(controller.toolbarController().item(QKToolbarPasteItemIdentifier)->isEnabled())
        << "nothing copied yet";
    EXPECT_TRUE(controller.toolbarController().item(QKToolbarMaskingItemIdentifier)->isEnabled());

    // Favorites holds nothing here: Delete has neither an entry nor a category.
    controller.selectCategory(EditWindowController::FavoritesRow);
    // Makes sure the list is really empty, since an entry on Favorites would keep Delete enabled.
    ASSERT_FALSE(controller.selectedEntry());
    // Selection changes revalidate once the change is complete.
    QCoreApplication::processEvents();
    EXPECT_FALSE(controller.toolbarController().item(QKToolbarRemoveDocumentItemIdentifier)->isEnabled());
    EXPECT_FALSE(controller.toolbarController().item(QKToolbarMaskingItemIdentifier)->isEnabled());

    // The start and the end are reported in pairs. Leaving out the second call would keep the
    // items disabled for the rest of the test.
    controller._startedBlockingOperation();
    controller.validateVisibleToolbarItems();
    EXPECT_FALSE(controller.toolbarController().item(QKToolbarLockItemIdentifier)->isEnabled());
    controller._finishedBlockingOperation();
    controller.validateVisibleToolbarItems();
    EXPECT_TRUE(controller.toolbarController().item(QKToolbarLockItemIdentifier)->isEnabled());

    const QString folder = artifactDirectory() + QStringLiteral("/mainwindow");
    // Also succeeds if the folder is already there; without it the picture below could not be
    // saved.
    QDir().mkpath(folder);
    controller.selectCategory(EditWindowController::kFirstCategoryRow);
    QCoreApplication::processEvents();
    // No validation is called here, so Delete can come back only through the change of selection.
    EXPECT_TRUE(controller.toolbarController().item(QKToolbarRemoveDocumentItemIdentifier)->isEnabled());
    EXPECT_TRUE(controller.window()->grab().save(folder + QStringLiteral("/unlocked-window-toolbar.png")));

    controller.lockWindow();
    EXPECT_TRUE(toolbar->isHidden());
}

TEST(MainWindowToolbar, MenuItemsAreValidatedThroughTheCommandRouter)
{
    MainWindowUnderTest window;
    EditWindowController& controller = *window.controller;
    CommandRouter& router = CommandRouter::shared();
    QAction* editEntry = controller.menuItem(QStringLiteral("editEntry"));
    QAction* addImage = controller.menuItem(QStringLiteral("addImage"));
    QAction* toolbarToggle = controller.menuItem(QStringLiteral("toggleToolbarShown"));
    // All three are used without further checks, so a missing one has to end the test here.
    ASSERT_TRUE(editEntry && addImage && toolbarToggle);

    controller.window()->setFocus();
    // Validated once while locked, so the enabled state after the login is a real change and not
    // the one the action began with.
    router.validateAction(editEntry);
    EXPECT_FALSE(editEntry->isEnabled()) << "locked";

    window.loginWith(QString::fromUtf8(FakeVaultDocument::kPassword));
    controller.selectCategory(EditWindowController::kFirstCategoryRow);
    controller.entriesView()->setFocus();
    // The login alone does not promise new states for these actions; each is validated again
    // before it is read.
    for (QAction* action : {editEntry, addImage, toolbarToggle})
        router.validateAction(action);
    EXPECT_TRUE(editEntry->isEnabled());
    // Add Image has to be hidden even with an entry selected, so its visibility is checked and not
    // just whether it is enabled.
    EXPECT_FALSE(addImage->isVisible());
    EXPECT_EQ(toolbarToggle->text(), QStringLiteral("Hide Toolbar"));

    // Through the router, as the menu item does when chosen.
    toolbarToggle->trigger();
    EXPECT_TRUE(controller.toolbar()->isHidden());
    // The title is part of the validation's answer, so it is asked for again after the toolbar has
    // changed.
    router.validateAction(toolbarToggle);
    EXPECT_EQ(toolbarToggle->text(), QStringLiteral("Show Toolbar"));
    // The second trigger undoes the first, which shows that one command works in both directions.
    toolbarToggle->trigger();
    EXPECT_FALSE(controller.toolbar()->isHidden());

    controller.lockWindow();
    // The entry was editable a moment ago, so this shows that locking takes the command away
    // again.
    router.validateAction(editEntry);
    EXPECT_FALSE(editEntry->isEnabled());
}

} // namespace
} // namespace rr::test
