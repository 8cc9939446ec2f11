#pragma once

#include "frameworks/RAViroDezad/DMEntry.h"
#include "mainwindow/MainWindowCommandState.h"
#include "platform/ui/ValidationState.h"

#include <QCoreApplication>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <optional>

class QAction;
class QLineEdit;
class QMainWindow;
class QToolBar;
class QWidget;

namespace rr {

class LoginDelegate;
class QKEntryViewController;
class QKPasteboardToolbarItem;
class QKPasteboardToolbarItemDelegate;
class QKSearchToolbarItem;
class QKTableView;
class QKToolbarItem;
class QKToolbarItemValidation;
class RecordPasteboard;

// The main window's toolbar and the state its commands are judged by: which items the toolbar
// holds and what they send, whether it is shown, and when its items are validated. The rules are
// MainWindowCommandState's; this reads the window for them, so a menu item, a toolbar item and a
// command asked at the same moment get the same answer.
class MainWindowToolbar {
    Q_DECLARE_TR_FUNCTIONS(MainWindowToolbar)
  public:
    // What the toolbar and the command rules need of the window.
    class Host {
      public:
        virtual ~Host() = default;
        // The window the toolbar goes in; its focus is where the toolbar's commands start.
        virtual QMainWindow* commandWindow() const = 0;
        // The window's one search field, shown by the toolbar's search item.
        virtual QLineEdit* toolbarSearchField() const = 0;
        virtual QKTableView* sourceListView() const = 0;
        virtual QKTableView* entryListView() const = 0;
        virtual QKEntryViewController* commandEntryEditor() const = 0;
        // The items ask these whether they are enabled.
        virtual QKToolbarItemValidation* toolbarItemValidation() = 0;
        virtual QKPasteboardToolbarItemDelegate* pasteboardItemValidation() = 0;
        // The vault document, or nullptr.
        virtual LoginDelegate* commandsDelegate() const = 0;
        virtual bool showsLockScreen() const = 0;
        virtual bool setsUpNewVault() const = 0;
        virtual bool appliesLargeChangeset() const = 0;
        virtual bool commandsBlocked() const = 0;
        virtual bool editsRecord() const = 0;
        virtual int categoryCount() const = 0;
        // The records a record command of the entry list acts on.
        virtual QList<DMEntryPtr> commandTargetRecords() const = 0;
        // The record the detail pane shows, or nullptr.
        virtual DMEntryPtr shownRecord() const = 0;
        // The large-type window while it is up, else nullptr.
        virtual QWidget* largeTypeWindow() const = 0;
        // Adds what the entry editor's attachments view allows.
        virtual void attachmentsCommandState(MainWindowCommandState& state) const = 0;
        // A command nobody in the window carries out yet: the user is told so.
        virtual void commandNotAvailable(const QString& name) = 0;
    };

    MainWindowToolbar(Host& host, RecordPasteboard& pasteboard) : m_host(host), m_pasteboard(pasteboard) {}
    MainWindowToolbar(const MainWindowToolbar&) = delete;
    MainWindowToolbar& operator=(const MainWindowToolbar&) = delete;

    static QStringList allowedItemIdentifiers();
    static QStringList legacyDefaultItems();
    static QStringList currentDefaultItems();
    // Installations set up before 5.0.0, or of unknown age, keep the older default set.
    static QStringList defaultItemIdentifiersForSetupVersion(const QString& setupVersion);
    // The default set for the setup version stored in the settings.
    static QStringList defaultItemIdentifiers();

    // A new item for the identifier (the caller owns it), or nullptr for an unknown one. Only an
    // item that goes into the toolbar gets the window's search field.
    QKToolbarItem* itemForIdentifier(const QString& identifier, bool willBeInsertedIntoToolbar);
    // Puts the toolbar with the default items into the window, once, and validates its items
    // whenever what they read changes.
    void install();
    QToolBar* toolbar() const { return m_toolbar; }
    QKToolbarItem* item(const QString& identifier) const;
    QKSearchToolbarItem* searchItem() const;

    // The user's choice; the toolbar is shown only while the vault is unlocked.
    bool isShownByUser() const { return m_shownByUser; }
    void toggleShown();
    // Shows or hides the toolbar for the user's choice and the lock screen, then revalidates.
    void updateShown();

    // What the command rules read, taken from the window now.
    MainWindowCommandState commandState() const;
    std::optional<bool> validateToolbarItem(QKToolbarItem* item) const;
    std::optional<bool> validatePasteboardToolbarItem(QKPasteboardToolbarItem* item) const;
    MenuItemValidation validateMenuItem(const QString& command) const;
    bool validateUserInterfaceItem(const QString& command) const;
    // A command router's question; menuItem is the window's menu item for the command, which
    // takes the image the rules name.
    ValidationState validateItem(const ValidatedItem& item, ValidationState proposed,
                                 QAction* menuItem) const;

    // After a change the items show: a lock, a login, a blocking operation, edit mode.
    void validateVisibleItems();
    // The toolbar's items and every menu item the command router watches.
    void revalidateCommands();

  private:
    void perform(QKToolbarItem* item);
    // Validates the toolbar once the current event is handled, when the change is complete.
    void scheduleValidation();
    // Whether another window than the main window, its sheets and its large-type window is in front.
    bool mainWindowFrontmost() const;
    void readEntryEditorState(MainWindowCommandState& state) const;

    Host& m_host;
    RecordPasteboard& m_pasteboard;
    QToolBar* m_toolbar = nullptr;
    QList<QKToolbarItem*> m_items;
    bool m_shownByUser = true;
    bool m_validationScheduled = false;
    // Context of the items' and the revalidation signals: it goes before the window closes, so no
    // signal reaches a half-destroyed controller.
    QObject m_context;
};

} // namespace rr
