/*
 * Builds the application, Window and Help menus on the main window's menu bar and later shows or
 * hides one item of the Window menu. Each item is bound to a command name in the shared
 * CommandRouter, which is also given the finished menus to watch. No pointers to menus or items
 * are kept: object names serve to detect an earlier installation and to find the preferences item
 * again.
 */
#include "app/QKApplicationMenu.h"

#include "platform/foundation/Localization.h"
#include "platform/ui/CommandRouter.h"

#include <QAction>
#include <QApplication>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>

namespace rr {

namespace {

const char* const kPreferencesWindowItemName = "preferencesWindowItem";
constexpr int kPreferencesWindowItemTag = 11222;

// The command name doubles as the action's object name, so an item can be found by its command
// unless the caller renames it afterwards.
QAction* addCommand(QMenu* menu, const QString& title, const char* command, const QKeySequence& shortcut = {})
{
    QAction* action = menu->addAction(title);
    action->setObjectName(QLatin1String(command));
    action->setShortcut(shortcut);
    CommandRouter::shared().bind(action, QLatin1String(command), ValidatedItem::Kind::MenuItem);
    return action;
}

} // namespace

void installApplicationMenus(QWidget* mainWindow)
{
    auto* window = qobject_cast<QMainWindow*>(mainWindow);
    // A null or non-QMainWindow argument ends here, and so does a second call for the same window,
    // which would otherwise double the menus.
    if (!window || window->menuBar()->findChild<QMenu*>(QStringLiteral("applicationMenu")))
        return;
    QMenuBar* bar = window->menuBar();
    // Taken before anything is added, so that its first entry is the menu the application menu has
    // to precede.
    const QList<QAction*> existing = bar->actions();

    auto* application = new QMenu(L("&Rurureru"), bar);
    application->setObjectName(QStringLiteral("applicationMenu"));
    addCommand(application, L("About Rurureru"), "showAboutPanel");
    addCommand(application, L("Check for Updates…"), "checkForUpdates");
    application->addSeparator();
    addCommand(application, L("Change Master Password…"), "changePassword");
    addCommand(application, L("Generate Password…"), "showPasswordGenerator");
    // The application's own commands answer their keys in every window of the program, as they
    // would from a menu bar shared by all windows; the menus live on the main window only.
    const auto everyWindow = [](QAction* action) { action->setShortcutContext(Qt::ApplicationShortcut); };
    everyWindow(addCommand(application, L("Preferences…"), "showPreferencePanel",
                           QKeySequence(Qt::CTRL | Qt::Key_Comma)));
    application->addSeparator();
    everyWindow(addCommand(application, L("Lock Rurureru"), "toggleApplicationLock",
                           QKeySequence(Qt::CTRL | Qt::Key_L)));
    application->addSeparator();
    everyWindow(addCommand(application, L("Quit Rurureru"), "dismissLoginSheetAndQuit",
                           QKeySequence(Qt::CTRL | Qt::Key_Q)));
    // A null position makes Qt append. With File and Edit already on the bar, the order becomes
    // application, File, Edit, Window, Help.
    bar->insertMenu(existing.isEmpty() ? nullptr : existing.first(), application);

    QMenu* windows = bar->addMenu(L("&Window"));
    windows->setObjectName(QStringLiteral("windowMenu"));
    // This second item for showPreferencePanel gets no shortcut: Qt treats a key shared by two
    // active actions as ambiguous and triggers neither.
    QAction* preferences = addCommand(windows, L("Preferences"), "showPreferencePanel");
    // Replaces the object name set by addCommand, as setPreferencesWindowItemAvailable searches
    // for this one. The router binding was made with the command name and is not redone.
    preferences->setObjectName(QLatin1String(kPreferencesWindowItemName));
    preferences->setData(kPreferencesWindowItemTag);
    preferences->setVisible(false);
    preferences->setEnabled(false);

    QMenu* help = bar->addMenu(L("&Help"));
    help->setObjectName(QStringLiteral("helpMenu"));
    addCommand(help, L("Rurureru Help"), "showRurureruDocumentation", QKeySequence::HelpContents);
    addCommand(help, L("Getting Started"), "showGettingStarted");
    addCommand(help, L("Keyboard Shortcuts"), "showHelpKeyboardShortcts");
    addCommand(help, L("Release Notes"), "showReleaseNotesWindow");
    addCommand(help, L("Getting Started with &Fetchling…"), "showFetchlingSetup");
    help->addSeparator();
    addCommand(help, L("Community Forum"), "openCommunityForum");
    addCommand(help, L("Join the Mailing List"), "joinMailingList");
    addCommand(help, L("Privacy Policy"), "openPrivacyPolicyURL");
    help->addSeparator();
    addCommand(help, L("Email Support…"), "emailSupport");

    CommandRouter::shared().watchMenu(application);
    CommandRouter::shared().watchMenu(windows);
    CommandRouter::shared().watchMenu(help);
}

void setPreferencesWindowItemAvailable(bool available)
{
    // The search covers the children of each top-level window at any depth; before the menus are
    // installed it finds nothing and the call has no effect.
    for (QWidget* window : QApplication::topLevelWidgets())
        for (QAction* item : window->findChildren<QAction*>(QLatin1String(kPreferencesWindowItemName))) {
            item->setVisible(available);
            item->setEnabled(available);
        }
}

} // namespace rr
