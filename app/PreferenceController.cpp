/*
 * Builds the preferences window around a set of tab panes and passes notices about sync accounts
 * on to the Sync pane. The panes are made with the controller and registered under string
 * identifiers, while the window around them is built separately in makeWindow(). Later access to a
 * pane goes through its identifier, whether to select it, return it typed or notify it. Closing by
 * key runs through dismiss(), and windowWillClose() takes down sheets still attached to the
 * window.
 */
#include "app/PreferenceController.h"

#include "app/QKApplicationMenu.h"
#include "app/QKGeneralPreferenceViewController.h"
#include "app/QKLockingPreferenceViewController.h"
#include "app/QKPasswordPreferenceViewController.h"
#include "app/QKSyncPreferenceViewController.h"
#include "app/QKUpdatePreferenceViewController.h"
#include "platform/ui/SheetManager.h"

#include <QShortcut>
#include <QTabWidget>
#include <QVBoxLayout>

namespace rr {

PreferenceController::PreferenceController(QObject* parent)
    : WindowController(QStringLiteral("Preferences"), parent), m_tabs(new QKPreferenceTabViewController(this))
{
    // Each identifier must stay paired with its pane class: the typed getters below look a pane up
    // by identifier and static_cast it, so a swapped pair would compile and then give undefined
    // behaviour.
    m_tabs->addTabViewItem(new QKGeneralPreferenceViewController, GeneralTabIdentifier, tr("General"));
    m_tabs->addTabViewItem(new QKSyncPreferenceViewController, SyncTabIdentifier, tr("Sync"));
    m_tabs->addTabViewItem(new QKLockingPreferenceViewController, SecurityTabIdentifier, tr("Security"));
    m_tabs->addTabViewItem(new QKPasswordPreferenceViewController, PasswordsTabIdentifier, tr("Passwords"));
    m_tabs->addTabViewItem(new QKUpdatePreferenceViewController, UpdatesTabIdentifier, tr("Updates"));
}

QWidget* PreferenceController::makeWindow()
{
    auto* window = new QWidget(nullptr, Qt::Window);
    window->setObjectName(QStringLiteral("preferencesWindow"));
    window->setWindowTitle(windowTitleForDocumentDisplayName({}));
    auto* layout = new QVBoxLayout(window);
    layout->setContentsMargins(0, 0, 0, 0);
    // The tab view already exists as a member; the window only gives it a frame, without margins.
    layout->addWidget(m_tabs->view());
    // No title-bar button everywhere (no window manager, some tiling ones): the keys close it too.
    for (const QKeySequence& keys : {QKeySequence(QKeySequence::Close), QKeySequence(Qt::Key_Escape)})
        connect(new QShortcut(keys, window), &QShortcut::activated, this, &PreferenceController::dismiss);
    return window;
}

QKGeneralPreferenceViewController* PreferenceController::generalTabViewController() const
{
    return static_cast<QKGeneralPreferenceViewController*>(m_tabs->paneWithIdentifier(GeneralTabIdentifier));
}

QKSyncPreferenceViewController* PreferenceController::syncTabViewController() const
{
    return static_cast<QKSyncPreferenceViewController*>(m_tabs->paneWithIdentifier(SyncTabIdentifier));
}

void PreferenceController::cloudAccountLinked()
{
    // The lookup can come back null, in which case the notice is dropped; the two notices below do
    // the same.
    if (QKSyncPreferenceViewController* tab = syncTabViewController())
        tab->cloudAccountLinked();
}

void PreferenceController::cloudAccountUnlinked()
{
    if (QKSyncPreferenceViewController* tab = syncTabViewController())
        tab->cloudAccountUnlinked();
}

void PreferenceController::dropboxAuthorized()
{
    if (QKSyncPreferenceViewController* tab = syncTabViewController())
        tab->dropboxAuthorized();
}

QKLockingPreferenceViewController* PreferenceController::lockingTabViewController() const
{
    return static_cast<QKLockingPreferenceViewController*>(m_tabs->paneWithIdentifier(SecurityTabIdentifier));
}

QKPasswordPreferenceViewController* PreferenceController::passwordTabViewController() const
{
    return static_cast<QKPasswordPreferenceViewController*>(
        m_tabs->paneWithIdentifier(PasswordsTabIdentifier));
}

QKUpdatePreferenceViewController* PreferenceController::updateTabViewController() const
{
    return static_cast<QKUpdatePreferenceViewController*>(m_tabs->paneWithIdentifier(UpdatesTabIdentifier));
}

void PreferenceController::showTabWithIdentifier(const QString& identifier)
{
    m_tabs->selectTabViewItemWithIdentifier(identifier);
}

void PreferenceController::dismiss()
{
    // The menu is updated before the close starts. The key shortcuts made in makeWindow() arrive
    // here too.
    setPreferencesWindowItemAvailable(false);
    close();
}

QString PreferenceController::windowTitleForDocumentDisplayName(const QString& displayName) const
{
    (void)displayName;
    return tr("Preferences");
}

void PreferenceController::windowWillClose()
{
    // A lock closes the window; a password prompt on it goes with it and answers cancelled.
    SheetManager::shared().orderOutSheets(window());
}

void PreferenceController::showCenteredOn(QWidget* mainWindow)
{
    // The size is settled before showWindowOn() places the window, since a later resize would
    // shift it off the middle.
    window()->adjustSize();
    // The main window is shown and raised first so that the preferences then come up above it.
    // With a null main window this step is skipped and showWindowOn() receives the null.
    if (mainWindow) {
        mainWindow->show();
        mainWindow->raise();
    }
    // Transient for the main window: a message box over it does not send it behind.
    showWindowOn(mainWindow);
}

} // namespace rr
