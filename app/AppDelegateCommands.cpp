// The application's commands and what reaches it from outside: URLs, e-mailed sign-in links and
// sync-key files handed over by a second start, the help commands and the menu rules.
#include "app/AppDelegate.h"

#include "app/ApplicationTermination.h"
#include "app/QKApplicationCommands.h"
#include "app/QKDocument.h"
#include "app/QKDocumentController.h"
#include "frameworks/CoreRurureru/QVBundledURLHandler.h"
#include "frameworks/CoreRurureru/QVSession.h"
#include "frameworks/CoreRurureru/RurureruSyncState.h"
#include "frameworks/CoreRurureru/transports/QVDropboxSyncManager.h"
#include "mainwindow/EditWindowController.h"
#include "mainwindow/MainWindowKeys.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/Log.h"
#include "platform/linux/ExternalEvents.h"
#include "platform/ui/Alert.h"
#include "platform/ui/Workspace.h"
#include "sync/QVSyncController.h"
#include "uikit/QKMaskToggleView.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QLineEdit>
#include <QPointer>
#include <QScopedValueRollback>
#include <QUrlQuery>
#include <QWidget>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>

namespace rr {

namespace {

const QString kSupportAddressKey = QStringLiteral("QKSupportEmailAddressKey");
const QString kKeyboardShortcutsURLKey = QStringLiteral("QKKeyboardShortcutsURLKey");
const QString kCommunityForumURLKey = QStringLiteral("QKCommunityForumURLKey");

// Covers both a key without a valid URL and a desktop that does not open it. Either failure is
// only logged, so the help commands have no result to check.
void openURLOfKey(const QString& key)
{
    const QUrl url = QVBundledURLHandler::sharedHandler().URLforKey(key);
    if (!url.isValid() || !Workspace::openURL(url))
        QVLog(QStringLiteral("Unable to open the page of %1").arg(key));
}

// Names the type of a refused file for the log line in openFile. A regular file has no entry
// because openFile calls this only after S_ISREG has failed, and a symbolic link can turn up only
// because the mode comes from lstat, which does not follow links.
QString fileTypeName(mode_t mode)
{
    if (S_ISDIR(mode))
        return QStringLiteral("directory");
    if (S_ISLNK(mode))
        return QStringLiteral("symbolic link");
    if (S_ISFIFO(mode))
        return QStringLiteral("named pipe");
    if (S_ISSOCK(mode))
        return QStringLiteral("socket");
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return QStringLiteral("device");
    return QStringLiteral("unknown");
}

// The commands the delegate itself performs (the others of its rules belong to windows not built here).
const QHash<QString, void (AppDelegate::*)()>& commandHandlers()
{
    // Built at the first call and shared by respondsToCommand and performCommand, so a command
    // added here is both announced and carried out. The keys must equal the incoming command
    // strings letter for letter, case included; the spelling of showHelpKeyboardShortcts is part
    // of that match.
    static const QHash<QString, void (AppDelegate::*)()> handlers{
        {QStringLiteral("showMainWindow"), &AppDelegate::showMainWindow},
        {QStringLiteral("showRurureruDocumentation"), &AppDelegate::showRurureruDocumentation},
        {QStringLiteral("showGettingStarted"), &AppDelegate::showGettingStarted},
        {QStringLiteral("joinMailingList"), &AppDelegate::joinMailingList},
        {QStringLiteral("showHelpKeyboardShortcts"), &AppDelegate::showHelpKeyboardShortcts},
        {QStringLiteral("openCommunityForum"), &AppDelegate::openCommunityForum},
        {QStringLiteral("openPrivacyPolicyURL"), &AppDelegate::openPrivacyPolicyURL},
        {QStringLiteral("emailSupport"), &AppDelegate::emailSupport},
        {QStringLiteral("toggleApplicationLock"), &AppDelegate::toggleApplicationLock},
        {QStringLiteral("dismissLoginSheetAndQuit"), &AppDelegate::dismissLoginSheetAndQuit},
        {QStringLiteral("showAboutPanel"), &AppDelegate::showAboutPanel},
        {QStringLiteral("checkForUpdates"), &AppDelegate::checkForUpdates},
        {QStringLiteral("showRurureruCloudCreateAccount"), &AppDelegate::showRurureruCloudCreateAccount},
        {QStringLiteral("showRurureruCloudSignInWindow"), &AppDelegate::showRurureruCloudSignInWindow},
    };
    return handlers;
}

} // namespace

// What a second start hands over

void AppDelegate::connectExternalEvents(ExternalEvents& events)
{
    // Visibility is read when the signal arrives, not when it is connected; a missing edit window
    // counts as not visible.
    connect(&events, &ExternalEvents::activateRequested, this,
            [this] { applicationShouldHandleReopen(editWindow() && editWindow()->isVisible()); });
    connect(&events, &ExternalEvents::fileOpenRequested, this, [this](const QString& path) {
        // True also for a file that is merely held because the vault is locked, so the program
        // comes forward then too. A refused file leaves the windows as they are.
        if (openFile(path))
            applicationShouldHandleReopen(editWindow() && editWindow()->isVisible());
    });
    connect(&events, &ExternalEvents::urlReceived, this, [this](const QUrl& url) {
        // QUrl keeps schemes in lower case, so a link written with HTTPS takes this branch as
        // well. The two branches do not overlap: https goes to the sign-in link checks, any other
        // scheme to handleURL.
        if (url.scheme() == QLatin1String("https"))
            continueUserActivity(url);
        else
            handleURL(url);
    });
    connect(&events, &ExternalEvents::quitRequested, this, &AppDelegate::dismissLoginSheetAndQuit);
}

// Offers the URL to the Dropbox sync manager first and stops if that claims it. What is left must
// carry the session client's scheme, otherwise it is logged and dropped.
void AppDelegate::handleURL(const QUrl& url)
{
    QPointer<AppDelegate> self(this);
    const bool dropbox =
        QVDropboxSyncManager::authResultUsingRedirectURL(url, [self](int result, const Error& error) {
            // The result is handled on the main queue because it touches the document and its
            // windows. The delegate may be gone by the time the block runs, so the guarded pointer
            // is tested inside the block and not before queuing it.
            Dispatch::main([self, result, error] {
                if (!self)
                    return;
                if (QKDocument* document = self->vaultDocument())
                    document->dropboxSignInReturned(result, error);
                // The browser had the focus: the program comes forward with all its windows.
                self->applicationShouldHandleReopen(self->editWindow() && self->editWindow()->isVisible());
            });
        });
    if (dropbox)
        return;
    if (url.scheme() != QVSessionClient::Scheme) {
        QVLog(QStringLiteral("Ignored a URL of the scheme \"%1\"").arg(url.scheme()));
        return;
    }
    // The client takes only answers it is waiting for; whatever it says, nothing else is done.
    QVSession::sharedSession().sessionClient().handleURL(url);
}

// Checks an e-mailed sign-in link and stores its token. True means that the link was recognised,
// not that a sign-in took place: the token may still wait for the unlock, be empty, or be turned
// down by the user.
bool AppDelegate::continueUserActivity(const QUrl& webpageURL)
{
    if (!webpageURL.isValid() || webpageURL.isEmpty()) {
        QVLog("Received NSUserActivity is missing webpageURL, ignoring request");
        return false;
    }
    // Any local program can hand a link in: only the cloud's own https address is believed.
    const QString cloudHost = m_cloudServerConfiguration ? m_cloudServerConfiguration->hostname() : QString();
    // Without a server configuration cloudHost is empty and each link is refused here. The whole
    // host has to match, ignoring case, so a subdomain or a longer name that merely contains the
    // host does not pass.
    if (webpageURL.scheme() != QLatin1String("https") || cloudHost.isEmpty() ||
        webpageURL.host().compare(cloudHost, Qt::CaseInsensitive) != 0) {
        QVLog("Received non-web NSUserActivity, ignoring request");
        return false;
    }
    // An exact comparison: one extra trailing slash is enough to make the path unknown.
    if (webpageURL.path() != MagicLinkPath) {
        QVLog("Unrecognized path in NSUserActivity webpageURL, ingoring request");
        return false;
    }
    QString token;
    // The loop does not stop at the first match, so of two token items, a and then b, b is kept.
    // With no such item the token stays empty, and useMagicLinkTokenToSignInToLCIfAvailable then
    // returns without doing anything.
    for (const auto& item : QUrlQuery(webpageURL).queryItems(QUrl::FullyDecoded))
        if (item.first == MagicLinkTokenQueryItem)
            token = item.second;
    // Replaces a token that is still waiting: of two links opened while locked, only the second is
    // used after the unlock, when takeUpRequestsHeldWhileLocked runs.
    m_magicLinkToken = token;
    if (!isLocked())
        useMagicLinkTokenToSignInToLCIfAvailable();
    QVLog("Received magic-link login request!");
    return true;
}

// Uses up the stored token. True means that it was passed to signInWithToken; how the sign-in
// itself ends is not reported here.
bool AppDelegate::useMagicLinkTokenToSignInToLCIfAvailable()
{
    QString token = m_magicLinkToken;
    // Cleared before anything else, since the alert below runs a modal loop in which another link
    // can arrive. That link's token is then not erased by this call, and the present one cannot be
    // taken twice.
    m_magicLinkToken.clear();
    if (token.isEmpty())
        return false;
    if (!m_cloudSignIn.signInWithToken) {
        QVLog("A sign-in link arrived, but cloud sign-in is not available; the link was dropped");
        return false;
    }
    // A link this device did not ask for may be someone else's attempt to sign us in to their
    // account: the user decides.
    if (!m_cloudSignIn.isAwaitingEmailSignIn || !m_cloudSignIn.isAwaitingEmailSignIn()) {
        // This question is also asked when no isAwaitingEmailSignIn callback is set: a link that
        // nobody can vouch for counts as one that was not requested.
        Alert alert(editWindow());
        alert.setMessageText(L("Sign in to Rurureru Cloud?"));
        alert.setInformativeText(
            L("A sign-in link was opened, but this device did not ask to sign in. Sign in only "
              "if you asked for this link yourself."));
        alert.addButton(L("Sign In"));
        alert.addButton(L("Cancel"));
        // The first button is Sign In. Any other answer drops the token for good, and the link has
        // to be opened again for a new try.
        if (alert.runModal() != ModalResponse::FirstButton) {
            wipe(token);
            return false;
        }
    }
    m_cloudSignIn.signInWithToken(token);
    wipe(token);
    return true;
}

// Accepts a sync-key file and imports it now or after the unlock. The suffix is checked first,
// then the file's type on disk; true means accepted, which is not yet imported.
bool AppDelegate::openFile(const QString& path)
{
    QVLog(QStringLiteral("Received open file request: %1").arg(path));
    // The suffix is what follows the last dot: for a file named my.old.txt it is txt. A file with
    // another suffix is turned away before its attributes are read.
    if (QFileInfo(path).suffix() != SyncKeyPathExtension)
        return false;
    // The file's own type, not that of what a link points to.
    struct stat attributes = {};
    if (::lstat(QFile::encodeName(path).constData(), &attributes) != 0) {
        QVLog(QStringLiteral("Open file request rejected, error requesting file attributes: %1")
                  .arg(QString::fromLocal8Bit(std::strerror(errno))));
        return false;
    }
    // Only a regular file passes. A symbolic link is refused even if it leads to one, and so are
    // pipes and devices, on which a read could block.
    if (!S_ISREG(attributes.st_mode)) {
        QVLog(QStringLiteral("Open file request rejected, invalid file type: %1")
                  .arg(fileTypeName(attributes.st_mode)));
        return false;
    }
    QVLog("Open file request for Sync Key accepted");
    // Stored as an absolute path because the request may wait, while a relative one would depend
    // on the working directory at the time of use. There is one slot: a later file replaces one
    // that is still waiting.
    m_openFileRequestURL = QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath());
    if (!isLocked())
        respondToOpenFileRequest();
    return true;
}

void AppDelegate::respondToOpenFileRequest()
{
    // One sync-key window at a time: a file opened while one is up (its alert runs a nested event
    // loop) waits in openFileRequestURL and is taken when that one ends.
    if (m_respondingToOpenFileRequest)
        return;
    // Puts the flag back on every way out of the function, an exception included; left set, it
    // would make all later requests wait forever.
    const QScopedValueRollback responding(m_respondingToOpenFileRequest, true);
    // A loop because an import can let new requests in. Say file A is taken and B arrives while
    // A's alert is up: openFile stores B, the nested call returns at the flag, and the next pass
    // here takes B. The slot is emptied before the import, since emptying it afterwards would lose
    // B.
    while (!m_openFileRequestURL.isEmpty()) {
        const QUrl file = QUrl::fromLocalFile(m_openFileRequestURL.toLocalFile());
        m_openFileRequestURL = QUrl();
        // An importer that has been set takes the place of the built-in import.
        if (m_syncKeyFileImporter)
            m_syncKeyFileImporter(file);
        else
            importSyncKeyFile(file);
    }
}

// Resumes what arrived during the lock: a sync-key file, a wish to see the cloud sign-in window,
// and a sign-in link, in this order. The steps do not test the lock themselves, so the vault has
// to be unlocked before this is called.
void AppDelegate::takeUpRequestsHeldWhileLocked()
{
    if (!m_openFileRequestURL.isEmpty())
        respondToOpenFileRequest();
    // The password notification's action came while locked.
    if (m_showCloudSignInAfterLogin.exchange(false))
        showRurureruCloudSignInWindow();
    // Needs no test in front: with no token waiting it returns at once.
    useMagicLinkTokenToSignInToLCIfAvailable();
}

// Windows

void AppDelegate::showMainWindow()
{
    if (!vaultDocument()) {
        _launchDefaultDocument(true);
        return;
    }
    QKDocument* document = vaultDocument();
    // A document can be open without its edit window controller, which has to exist before the
    // windows are shown.
    if (!document->editWindowController())
        document->makeWindowControllers();
    document->showWindows();
    // A second attempt, made only if the edit window is still missing or hidden after the first.
    if (!(editWindow() && editWindow()->isVisible()))
        document->showWindows();
}

// Brings the edit window forward and opens the entry in it, launching the default document first
// if none is open. While locked, the entry is only noted for later.
void AppDelegate::editEntryWithGUID(const QString& guid)
{
    if (!vaultDocument())
        launchDefaultDocument(true);
    // Read again because the launch above may have left no document, in which case there is
    // nothing to edit.
    QKDocument* document = vaultDocument();
    if (!document)
        return;
    if (document->hotKeyPanelController())
        document->hotKeyPanelController()->close();
    if (!document->editWindowController())
        document->makeWindowControllers();
    EditWindowController* controller = document->editWindowController();
    controller->showWindow();
    controller->window()->raise();
    controller->window()->activateWindow();
    if (isLocked()) {
        // The document keeps the GUID until after the login. The focus goes to the password field,
        // if there is one, so that the user can type at once.
        document->setEditEntryAfterLogin(guid);
        if (QKMaskToggleView* field = controller->loginPasswordField())
            field->activeTextField()->setFocus(Qt::OtherFocusReason);
        return;
    }
    document->editEntryWithGUID(guid);
}

// Shows an error as a critical alert that has both a title and a text, whatever the error leaves
// out.
void AppDelegate::presentAlertForError(const Error& error)
{
    const QString title =
        error.localizedDescription().isEmpty() ? L("Rurureru Cloud Error") : error.localizedDescription();
    // The text is the first of these that is not empty: the failure reason, the recovery
    // suggestion from the user info, or a sentence naming the support address.
    QString text = error.localizedFailureReason();
    if (text.isEmpty())
        text = error.userInfo().value(Alert::RecoverySuggestionKey).toString();
    if (text.isEmpty())
        text = L("No additional information provided, please contact ") +
               QVBundledURLHandler::sharedHandler().stringForKey(kSupportAddressKey);
    // A new error carries the chosen text as its recovery suggestion and has an empty failure
    // reason, so that Alert::fromError works from the texts picked here. Domain and code are kept.
    const Error shown(error.domain(), error.code(), title, {}, {{Alert::RecoverySuggestionKey, text}});
    std::unique_ptr<Alert> alert = Alert::fromError(shown, editWindow());
    alert->setAlertStyle(Alert::Style::Critical);
    alert->runModal();
}

// Help

void AppDelegate::showRurureruDocumentation()
{
    openURLOfKey(QStringLiteral("QKDocumentationURLKey"));
}

void AppDelegate::showGettingStarted()
{
    openURLOfKey(QKGettingStartedURLKey);
}

void AppDelegate::joinMailingList()
{
    openURLOfKey(QStringLiteral("QKNewsletterURLKey"));
}

void AppDelegate::showHelpKeyboardShortcts()
{
    openURLOfKey(kKeyboardShortcutsURLKey);
}

void AppDelegate::openCommunityForum()
{
    openURLOfKey(kCommunityForumURLKey);
}

void AppDelegate::openPrivacyPolicyURL()
{
    if (!QVBundledURLHandler::sharedHandler().openURLForKey(QStringLiteral("QKPrivacyPolicyURLKey")))
        QVLog("Unable to open the privacy policy");
}

void AppDelegate::emailSupport()
{
    _emailSupportWithSubject(SupportSubject);
}

// Returns an empty URL when no support address is configured; _emailSupportWithSubject treats that
// like a mail program that does not open and logs it.
QUrl AppDelegate::supportEmailURL(const QString& subject) const
{
    const QString address = QVBundledURLHandler::sharedHandler().stringForKey(kSupportAddressKey);
    if (address.isEmpty())
        return {};
    // The leading line breaks leave room for the user's own words above the version details. The
    // first arg call fills places 1 and 2, and the schema version then goes into place 3.
    const QString body =
        QStringLiteral("\n\nRurureru for Linux %1 (%2) schema %3")
            .arg(QCoreApplication::applicationVersion(), QCoreApplication::applicationVersion())
            .arg(kReportedSchemaVersion);
    QUrl url = Workspace::mailtoURL(address);
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("subject"), subject);
    query.addQueryItem(QStringLiteral("body"), body);
    url.setQuery(query);
    return url;
}

void AppDelegate::_emailSupportWithSubject(const QString& subject)
{
    const QUrl url = supportEmailURL(subject);
    if (url.isEmpty() || !Workspace::openURL(url))
        QVLog("Unable to open a new support e-mail");
}

// Menu rules

bool AppDelegate::isValidActionDuringSync(const QString& command) const
{
    return QKApplicationCommands::isValidActionDuringSync(
        command, QVSession::sharedSession().shouldBlockDatabaseOperations());
}

ValidationState AppDelegate::validateCommand(const QString& command, ValidatedItem::Kind kind) const
{
    // Gathered afresh for each question, so the answer follows the sync, the session and the lock
    // as they are now.
    QKApplicationCommandState state;
    state.syncInProgress = QVSyncController::sharedController()->syncInProgress();
    state.sessionBlocksDatabaseOperations = QVSession::sharedSession().shouldBlockDatabaseOperations();
    // With no vault document or no edit window controller, the two flags read from the window keep
    // their default values.
    if (const QKDocument* document = vaultDocument())
        if (const EditWindowController* controller = document->editWindowController()) {
            state.applyingLargeChangeset = controller->applyingLargeChangeset();
            state.blockingOperation = controller->blockingOperationInProgress();
        }
    state.locked = isLocked();
    state.hasSyncKey = RurureruSyncState::sharedState().syncConfiguration().hasSyncKey();
    // For items of this kind the command is not consulted: the state alone decides whether they
    // are enabled, and the other fields of the answer keep their defaults.
    if (kind == ValidatedItem::Kind::Other) {
        ValidationState answer;
        answer.enabled = QKApplicationCommands::validateUserInterfaceItem(state);
        return answer;
    }
    return QKApplicationCommands::validateMenuItem(command, state);
}

bool AppDelegate::respondsToCommand(const QString& command) const
{
    return commandHandlers().contains(command);
}

void AppDelegate::performCommand(const QString& command, QObject* sender)
{
    (void)sender;
    // A command missing from the table is passed over silently; respondsToCommand tells beforehand
    // whether it is there.
    if (const auto handler = commandHandlers().constFind(command); handler != commandHandlers().constEnd())
        (this->**handler)();
}

ValidationState AppDelegate::validateItem(const ValidatedItem& item, ValidationState proposed)
{
    const ValidationState answer = validateCommand(item.command, item.kind);
    // Only enabled and hidden are taken over. Whatever else the caller proposed is returned
    // unchanged.
    proposed.enabled = answer.enabled;
    proposed.hidden = answer.hidden;
    return proposed;
}

} // namespace rr
