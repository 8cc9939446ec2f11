/*
 * Takes the application from process start to an open vault and answers later reopen, hot-key,
 * notification and quit requests. Launching first settles the documents folder, then reads whether
 * the hot-key agent started the process, then loads the cloud configuration, and after that opens,
 * renames or creates the default vault. The folder chosen at the start is shared state:
 * pathForDocument builds the vault and properties paths from it, so it has to be set before those
 * are used. Work that needs the opened document sits in completions handed to the document
 * controller. A missing folder or an unusable vault ends the process with exit code 1 after an
 * alert, while a failed folder move or a bad cloud override is reported and the launch goes on.
 */
#include "app/AppDelegate.h"

#include "frameworks/CoreRurureru/QVCloudClient.h"

#include "app/AppKeys.h"
#include "app/ApplicationTermination.h"
#include "app/QKAutolockConfiguration.h"
#include "app/QKDocument.h"
#include "app/QKDocumentController.h"
#include "app/QKSoftwareUpdateDriver.h"
#include "frameworks/CoreRurureru/CoreRurureruKeys.h"
#include "frameworks/CoreRurureru/QVBundledURLHandler.h"
#include "frameworks/CoreRurureru/QVEraseboard.h"
#include "frameworks/CoreRurureru/QVSession.h"
#include "frameworks/CoreRurureru/QVSessionManager.h"
#include "frameworks/CoreRurureru/RurureruSyncState.h"
#include "frameworks/CoreRurureru/transports/QVCloudDriveKeys.h"
#include "frameworks/CoreRurureru/transports/QVDropboxSyncManager.h"
#include "frameworks/RAViroDezad/QVDatabaseLocation.h"
#include "frameworks/RAViroDezad/Reachability.h"
#include "hotkeypanel/QKHKRegistrationManager.h"
#include "mainwindow/EditWindowController.h"
#include "mainwindow/MainWindowSyncStatus.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/linux/UserNotificationCenter.h"
#include "platform/ui/Alert.h"
#include "platform/ui/CommandRouter.h"
#include "uikit/HelpLinkAlerts.h"
#include "uikit/QKAlertHelpDelegate.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QOperatingSystemVersion>
#include <QUuid>
#include <QWidget>
#include <cerrno>

namespace rr {

namespace {

// A QPointer turns null by itself when the delegate is destroyed, so shared() then yields nullptr
// and not a dangling pointer.
QPointer<AppDelegate> s_shared;

// Follows symbolic links, so a link whose target is gone counts as not reachable.
bool isReachable(const QString& path)
{
    return QFileInfo::exists(path);
}

void runAlert(const QString& message, const QString& informative)
{
    Alert alert;
    alert.setMessageText(message);
    alert.setInformativeText(informative);
    alert.addButton(L("OK"));
    alert.runModal();
}

// Accepts a boolean or a number: true and 1 give true, 0 gives false. The text "true" gives false
// although QVariant itself could convert it, and a missing key gives false because its value has
// no type.
bool boolInfoValue(const QVariantMap& info, const QString& key)
{
    // A value of the wrong type counts as NO.
    const QVariant value = info.value(key);
    const int type = value.typeId();
    if (type == QMetaType::Bool || type == QMetaType::Int || type == QMetaType::LongLong ||
        type == QMetaType::Double)
        return value.toBool();
    return false;
}

} // namespace

AppDelegate::AppDelegate(QObject* parent) : QObject(parent)
{
    // The first instance keeps the shared slot. A later one still builds its own controller and
    // observers but takes over neither shared() nor the command router, which is why the
    // destructor checks for itself before clearing them.
    if (!s_shared)
        s_shared = this;
    m_docController = new QKDocumentController(this);
    m_autolockConfiguration = std::make_unique<QKAutolockConfiguration>();
    // The observer is registered with this as its owner. The destructor removes the delegate's
    // observers by that owner, which matters because the lambdas hold a bare this.
    NotificationCenter::defaultCenter().addObserver(
        this, QKAutolockConfigurationChangeNotification, nullptr,
        [this](const Notification& n) { _autolockConfigChanged(n); });
    // The delegate starts locked, so shouldDeliverQueuedMessages holds messages back until
    // something calls setIsLocked(false).
    m_isLocked = true;
    m_applicationLaunchedAgent = false;
    m_isLockingNotificationEnabled = false;
    m_buildVariant = 3;
    // The end of the responder chain: the application's own commands.
    if (s_shared == this)
        CommandRouter::shared().setApplicationDelegate(this);
}

AppDelegate::~AppDelegate()
{
    if (s_shared == this) {
        if (CommandRouter::shared().applicationDelegate() == this)
            CommandRouter::shared().setApplicationDelegate(nullptr);
    }
    // The documents and their windows are children, destroyed after this part of the delegate.
    for (Document* document : m_docController->documents()) {
        if (auto* vault = qobject_cast<QKDocument*>(document); vault && vault->editWindowController())
            vault->editWindowController()->setApplicationLockControl(nullptr);
    }
    // From here on no notification may reach the lambdas that captured this; the rest of the
    // object is about to go.
    NotificationCenter::defaultCenter().removeObserversOwnedBy(this);
    // The shared messenger can outlive the delegate, so the back pointer is cleared, but only if
    // it still points here and not at another delegate.
    const auto messenger = QVStatisticsMessenger::sharedMessenger();
    if (messenger->delegate() == this)
        messenger->setDelegate(nullptr);
}

AppDelegate* AppDelegate::shared()
{
    return s_shared;
}

void AppDelegate::setupDefaults()
{
    // The bundled values go in first and the computed ones are inserted over them, so the two keys
    // below win over entries of the same name in the resource. A resource that does not read as a
    // map gives an empty one, and the two computed keys are still registered.
    QVariantMap defaults = PropertyList::readFromFile(DefaultsResource).toMap();
    defaults.insert(QKBackupPathPreferenceKey,
                    Paths::applicationSupport() + QStringLiteral("/Skein/Backups"));
    defaults.insert(QKFetchlingHotKeyPreferenceKey,
                    QVariantMap{{QStringLiteral("keyCode"), kDefaultHotKeyCode},
                                {QStringLiteral("modifiers"), kDefaultHotKeyModifiers}});
    UserDefaults::standardUserDefaults().registerDefaults(defaults);
}

void AppDelegate::applicationWillFinishLaunching()
{
    QVEraseboard::sharedEraseboard();
    // Help buttons of every alert open their page through the help-link table.
    QKAlertHelpDelegate::sharedDelegate().setURLOpener(
        [](const QString& key) { openHelpLinkOrShowAddress(key); });
    _initializeSoftwareUpdater();
}

void AppDelegate::applicationDidFinishLaunching()
{
    UserDefaults& defaults = UserDefaults::standardUserDefaults();
    m_isLockingNotificationEnabled = defaults.boolForKey(QKPreferencesPostLockNotificationKey);
    NotificationCenter::defaultCenter().addObserver(this, QVSessionShouldEndNotification, nullptr,
                                                    [this](const Notification& n) { _shouldEndSession(n); });
    NotificationCenter::defaultCenter().addObserver(
        this, NSUserDefaultsDidChangeNotification, nullptr, [this](const Notification& n) {
            // The filter also keeps out writes made by _enableStatisticsCollection itself, such as
            // the identifier, which would otherwise lead straight back into it.
            if (n.userInfo().value(UserDefaultsChangedKey).toString() != QKAnonymousStatisticsPreference)
                return;
            // Defaults change on any thread (the vault's queue among them); this delegate and
            // what it makes live on the main thread.
            QMetaObject::invokeMethod(this, [this] {
                // The value is read again on the main thread, so what counts is the setting at
                // that moment. Turning the preference off does nothing here;
                // shouldDeliverQueuedMessages reads it at each request and refuses delivery.
                if (UserDefaults::standardUserDefaults().boolForKey(QKAnonymousStatisticsPreference))
                    _enableStatisticsCollection();
            });
        });
    _observeLockSettings();
    // On false the user has been told and termination requested, so the remaining steps, above all
    // the creation of a vault, must be skipped.
    if (!_setupDocumentsDirectory())
        return;
    // The Dropbox redirect's scheme is made from the key, so it is known before any URL arrives.
    QVDropboxSyncManager::setupAppWithKey(defaults.stringForKey(QKDropboxAppKeyKey));
    // This call uses up the marker file, so its answer is stored. It must come before
    // _launchDefaultDocument, which reads the flag to decide whether to show the main window. The
    // flag is cleared once the hot-key panel is up, while m_applicationLaunchedAgent keeps the
    // answer.
    m_launchSequenceIsRemote = _isLaunchSequenceRemote();
    m_applicationLaunchedAgent = m_launchSequenceIsRemote;

    QKHKRegistrationManager& hotKeys = QKHKRegistrationManager::defaultManager();
    // The handler is in place before agent notifications are observed, so a key press that arrives
    // at once finds it.
    hotKeys.setHotKeyPressedHandler([this] { fetchlingHotkeyPressed(); });
    hotKeys.observeAgentNotifications();

    setupCloudServerConfiguration();
    // The first function tells whether a sign-in link is expected, the second signs in with its
    // token; the other two credential fields stay empty.
    setCloudSignIn({[] { return QVCloudClient::sharedClient().isAwaitingEmailSignIn(); },
                    [this](const QString& token) {
                        signInToLCWithCreds({{}, {}, token});
                    }});
    // Written once, in UTC, and left alone at later launches.
    if (defaults.objectForKey(QKFirstLaunchDateKey).isNull())
        defaults.setObject(QDateTime::currentDateTimeUtc(), QKFirstLaunchDateKey);
    // Has to follow setupCloudServerConfiguration, so that the sync state gets the override's
    // settings when there is a usable override file.
    if (m_cloudServerConfiguration)
        RurureruSyncState::sharedState().setServerConfiguration(*m_cloudServerConfiguration);
    registerSetupCloudPages();

    _launchDefaultDocument(true);

    // Covers a preference that was already on at launch; the observer above handles one switched
    // on later. It comes before the launch action is posted, so that the messenger is ready for
    // it.
    if (defaults.boolForKey(QKAnonymousStatisticsPreference))
        _enableStatisticsCollection();
    QVStatisticsMessenger::postAction(QVStatisticsActionLaunch);

    if (defaults.objectForKey(QKTouchIDKeychainGroupNameKey).isNull())
        defaults.setObject(VeilDBManager::applicationIdentifier(), QKTouchIDKeychainGroupNameKey);
    _setupNotificationCategories();
}

// Can run more than once, from launch, from the defaults observer and from first-run setup. A
// repeat keeps the stored identifier and replaces the shared messenger with a new one.
void AppDelegate::_enableStatisticsCollection()
{
    UserDefaults& defaults = UserDefaults::standardUserDefaults();
    // Written only when it is off. The defaults observer calls this method on a change of this
    // key, so an unconditional write could keep setting itself off.
    if (!defaults.boolForKey(QKAnonymousStatisticsPreference))
        defaults.setBool(true, QKAnonymousStatisticsPreference);
    const QUrl collectionURL =
        QVBundledURLHandler::sharedHandler().URLforKey(QVAnonymousStatisticsCollectionURLKey);
    if (!collectionURL.isValid() || collectionURL.isEmpty()) {
        QVLog("Warning: unable to load anonymous statistics collection URL from bundle");
        return;
    }
    QString identifier = defaults.stringForKey(QKAnonymousStatisticsGUIDKey);
    // The identifier is made once and then reused, so it stays the same across launches: 36
    // characters, upper case, without braces.
    if (identifier.isEmpty()) {
        identifier = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
        defaults.setObject(identifier, QKAnonymousStatisticsGUIDKey);
    }
    // The AutoFill plug-in reads the identifier from the shared suite.
    UserDefaults& group = UserDefaults::groupDefaults();
    if (group.stringForKey(QKAnonymousStatisticsGUIDKey) != identifier)
        group.setObject(identifier, QKAnonymousStatisticsGUIDKey);

    auto messenger = QVStatisticsMessenger::create(collectionURL, identifier);
    messenger->setProductName(QStringLiteral("Rurureru for Linux"));
    // Delegate and default payload are set before the messenger becomes the shared one, so other
    // code does not meet it half configured.
    messenger->setDelegate(this);
    const QOperatingSystemVersion os = QOperatingSystemVersion::current();
    messenger->setDefaultPayload(
        {{QStringLiteral("version"), QCoreApplication::applicationVersion()},
         {QStringLiteral("build"), QCoreApplication::applicationVersion()},
         {QStringLiteral("os_version"),
          QStringLiteral("%1.%2.%3").arg(os.majorVersion()).arg(os.minorVersion()).arg(os.microVersion())},
         {QStringLiteral("hardware"), machineModel()},
         {QStringLiteral("schema"), 31}});
    QVStatisticsMessenger::setSharedMessenger(std::move(messenger));
}

// Asked by the statistics messenger. The lock and the preference are tested first, so reachability
// is looked up only when delivery is otherwise allowed.
bool AppDelegate::shouldDeliverQueuedMessages()
{
    if (isLocked() || !UserDefaults::standardUserDefaults().boolForKey(QKAnonymousStatisticsPreference))
        return false;
    return Reachability::reachabilityForInternetConnection()->currentReachabilityStatus() != NotReachable;
}

void AppDelegate::_shouldEndSession(const Notification& notification)
{
    (void)notification;
    // Ending the session is moved to a background queue, so the thread that posted the
    // notification does not wait for it. The lambda captures nothing and may therefore outlive the
    // delegate.
    Dispatch::global(Priority::High, [] { QVSession::sharedSession().endSession(); });
}

// Documents folder

QString AppDelegate::_sharedGroupContainerURL()
{
    return Paths::groupContainer();
}

QString AppDelegate::_oldDocumentsURL()
{
    return Paths::applicationSupport() + QLatin1Char('/') + DocumentsFolderName;
}

// Depends on documentPath already naming the new folder. If just the old folder exists, it is to
// be moved; if both exist, the new one is used and the old one stays where it is.
bool AppDelegate::_containerNeedsUpgrade() const
{
    return !isReachable(documentPath()) && isReachable(_oldDocumentsURL());
}

bool AppDelegate::_upgradeContainer(Error* error)
{
    // The parent of the target is made first, because a rename needs it to exist. The target
    // itself must not be created, or the rename would meet an existing folder.
    if (!Paths::ensureDirectory(QFileInfo(documentPath()).path()) ||
        !QDir().rename(_oldDocumentsURL(), documentPath())) {
        if (error)
            *error =
                Error(QKDocumentErrorDomain(), 3,
                      L("The folder %1 could not be moved to %2.").arg(_oldDocumentsURL(), documentPath()));
        return false;
    }
    return true;
}

bool AppDelegate::_setupDocumentsDirectory()
{
    // Set before the upgrade check, since _containerNeedsUpgrade and _upgradeContainer both take
    // the target from documentPath.
    setDocumentPath(_sharedGroupContainerURL() + QLatin1Char('/') + DocumentsFolderName);
    if (_containerNeedsUpgrade()) {
        Error error;
        if (_upgradeContainer(&error))
            return true;
        // After a failed move the old folder still holds the vault. Pointing documentPath back at
        // it lets pathForDocument find that vault, where the new location would look empty and
        // lead to a second, blank one. This is also why the result is true.
        setDocumentPath(_oldDocumentsURL());
        QVLog(QStringLiteral("Error: unable to upgrade database to group container storage (%1)")
                  .arg(error.localizedDescription()));
        runAlert(L("Upgrade Error"),
                 error.isNull()
                     ? L("An unspecified error occurred moving the database to application group container.")
                     : L("Unable to move the database file to application group container: %1")
                           .arg(error.localizedDescription()));
        return true;
    }
    // Asks for a directory, not mere existence, so a plain file in its place is not taken for the
    // folder.
    if (QFileInfo(documentPath()).isDir())
        return true;
    // The reason is the failed step's own, taken before anything else could change errno; the
    // launch ends here, so that no vault is then attempted in a folder that is not there.
    Error error;
    if (!Paths::ensureDirectory(documentPath(), &error)) {
        QVLog(QStringLiteral("Unable to create the documents folder: %1").arg(error.localizedDescription()));
        runAlert(L("Unable to create database directory"),
                 L("Attempt to create path %1 failed, error message: %2")
                     .arg(documentPath(), error.localizedDescription()));
        terminateApplication(1);
        return false;
    }
    return true;
}

// Default vault

QKDocument* AppDelegate::vaultDocument() const
{
    return m_docController->vaultDocument();
}

void AppDelegate::launchDefaultDocument(bool display)
{
    _launchDefaultDocument(display);
}

// The alert is modal, so the user has read it before termination is requested. Callers return
// directly afterwards and must not go on with the launch.
void AppDelegate::failLaunch(const QString& logLine, const Error& error)
{
    QVLog(logLine);
    Alert::fromError(error)->runModal();
    terminateApplication(1);
}

// Looks for the vault under its current name, then under the legacy name, which is renamed first,
// and makes a new vault if neither exists. The completion runs for a vault that was opened, not
// for a newly made one or after a failure.
void AppDelegate::_launchDefaultDocument(bool display, const DocumentCompletion& completion)
{
    const QString packagePath = pathForDocument(QVDatabaseLocation::filename());
    if (!isReachable(packagePath)) {
        const QString legacyPath = pathForDocument(QVDatabaseLocation::legacyFilename());
        if (!isReachable(legacyPath)) {
            makeNewVault(packagePath);
            return;
        }
        if (!QDir().rename(legacyPath, packagePath)) {
            const Error error(QKDocumentErrorDomain(), 3, L("The vault could not be renamed."),
                              L("%1 could not be moved to %2.").arg(legacyPath, packagePath));
            failLaunch(
                QStringLiteral("Unable to adjust name of database file! Error: %1").arg(error.fullText()),
                error);
            return;
        }
    }
    // In a launch by hot key, display = true becomes false here: the vault opens without its main
    // window and the callback brings up the hot-key panel instead. The callback then clears the
    // flag, so a later reopen with display = true shows the window normally.
    openDefaultPackage(packagePath, display && !m_launchSequenceIsRemote,
                       [this, completion](QKDocument* document) {
                           if (m_launchSequenceIsRemote) {
                               document->launchHotKeyPanelController();
                               m_launchSequenceIsRemote = false;
                           }
                           if (completion)
                               completion(document);
                       });
}

void AppDelegate::openDefaultPackage(const QString& packagePath, bool display,
                                     const DocumentCompletion& completion)
{
    const QUrl url = QUrl::fromLocalFile(packagePath);
    // Path and completion are captured by value, so they remain valid if the controller answers
    // after this method has returned.
    m_docController->openDocumentWithContentsOfURL(
        url, display, [=, this](Document* opened, bool, const Error& error) {
            // The cast gives null both for a failed open and for a document of another type, and
            // both count as a failed launch.
            auto* document = qobject_cast<QKDocument*>(opened);
            if (!document) {
                failLaunch(QStringLiteral("Unable to open default document at %1, Error: %2")
                               .arg(packagePath, error.fullText()),
                           error);
                return;
            }
            document->setHasUndoManager(false);
            if (completion)
                completion(document);
        });
}

// The new document belongs to the local unique_ptr until it is on disk, so a failure before that
// discards it without the controller knowing it.
void AppDelegate::makeNewVault(const QString& packagePath)
{
    UserDefaults& defaults = UserDefaults::standardUserDefaults();
    defaults.setObject(QCoreApplication::applicationVersion(), QKSetupVersionKey);
    Error error;
    std::unique_ptr<Document> untitled =
        m_docController->makeUntitledDocumentOfType(m_docController->defaultType(), &error);
    if (!untitled) {
        failLaunch(QStringLiteral("Unable to make a new untitled document! Error: %1").arg(error.fullText()),
                   error);
        return;
    }
    // The location has to be set before saving, because saveDocument is given no path of its own.
    untitled->setFileURL(QUrl::fromLocalFile(packagePath));
    // A vault that could not be written would not open at the next start: say so now.
    if (!untitled->saveDocument(&error)) {
        failLaunch(QStringLiteral("Unable to save the new vault at %1, Error: %2")
                       .arg(packagePath, error.fullText()),
                   error);
        return;
    }
    untitled->setHasUndoManager(false);
    // Ownership passes to the controller here; untitled is empty afterwards, so the returned
    // pointer is used from now on.
    Document* document = m_docController->addDocument(std::move(untitled));
    document->makeWindowControllers();
    document->showWindows();
    // Defaults outlive a vault whose file was removed, so what these two keys kept from before is
    // reset for the new one.
    defaults.removeObjectForKey(QKSessionHaltingErrorKey);
    defaults.setBool(false, QKTouchIDAutoPromptKey);
}

// Unlike the launch path, this does not create a vault: without a vault file the key press has no
// effect. The document is opened without its main window and only the panel is asked for.
void AppDelegate::fetchlingHotkeyPressed()
{
    const QString packagePath = pathForDocument(QVDatabaseLocation::filename());
    if (!isReachable(packagePath))
        return;
    openDefaultPackage(packagePath, false,
                       [](QKDocument* document) { document->launchHotKeyPanelController(); });
}

// True needs both the marker file and a running agent. A marker left behind without an agent is
// deleted and the launch counts as an ordinary one.
bool AppDelegate::_isLaunchSequenceRemote()
{
    const QString marker = _sharedGroupContainerURL() + QLatin1Char('/') + QKLaunchedViaHotKeyMarkerName;
    // exists() follows links and reports false for a broken one, so the link test is needed to
    // find and delete that kind of marker too.
    if (!QFileInfo(marker).exists() && !QFileInfo(marker).isSymLink())
        return false;
    QFile file(marker);
    // A marker that cannot be deleted does not stop the launch, but it will still be there at the
    // next start and be taken into account again.
    if (!file.remove()) {
        QVLog(QStringLiteral("Warning: Unable to remove sentinal file at '%1', error: %2")
                  .arg(marker, file.errorString()));
        QVLog("Launch will precede but things might get weird later, remove the file manually");
    }
    return _isApplicationRunning(QKHKRegistrationManager::HelperAgentBusName);
}

bool AppDelegate::_isApplicationRunning(const QString& busName)
{
    // The interface pointer is null when there is no session bus connection; the agent then counts
    // as not running.
    const QDBusConnectionInterface* bus = QDBusConnection::sessionBus().interface();
    return bus && bus->isServiceRegistered(busName).value();
}

// Static, so it also works without a delegate or before the folder is set; it then falls back to
// the default documents directory. Otherwise it follows documentPath, including the old folder
// after a failed move.
QString AppDelegate::pathForDocument(const QString& fileName)
{
    const AppDelegate* delegate = shared();
    const QString folder = delegate && !delegate->documentPath().isEmpty()
                               ? delegate->documentPath()
                               : QVDatabaseLocation::documentsDirectory();
    return folder + QLatin1Char('/') + fileName;
}

QVariantMap AppDelegate::applicationProperties() const
{
    return PropertyList::readFromFile(pathForDocument(PropertiesFileName)).toMap();
}

bool AppDelegate::setApplicationProperties(const QVariantMap& properties, Error* error)
{
    return PropertyList::writeToFile(properties, pathForDocument(PropertiesFileName), error);
}

// Cloud server, notifications

void AppDelegate::setupCloudServerConfiguration()
{
    const QVariantMap info = PropertyList::readFromFile(InfoResource).toMap();
    // The bundled settings are stored first, so they remain in force if the override file is
    // absent or cannot be loaded.
    m_cloudServerConfiguration =
        CloudServerConfiguration(info.value(CloudServerConfiguration::HostnameKey).toString(),
                                 boolInfoValue(info, CloudServerConfiguration::UsesSeparatePortsKey),
                                 boolInfoValue(info, CloudServerConfiguration::HTTPSOverrideKey),
                                 boolInfoValue(info, CloudServerConfiguration::UsesPort4000Key));
    const QString overridePath =
        Paths::applicationSupport() + QLatin1Char('/') + CloudServerConfiguration::OverrideFileName;
    if (!QFileInfo::exists(overridePath))
        return;
    Error error;
    const std::optional<CloudServerConfiguration> loaded =
        CloudServerConfiguration::loadConfigurationWithFileURL(overridePath, &error);
    if (!loaded) {
        QVLog(QStringLiteral(
                  "Error occurred while attempting to load CloudServerConfiguration override file: %1")
                  .arg(error.localizedDescription()));
        return;
    }
    QVLog(QStringLiteral(
              "Rurureru Cloud server settings have been overridden with a CloudServerConfiguration.plist "
              "file: %1")
              .arg(loaded->hostname()));
    // The override replaces the whole configuration and is not merged with the bundled one. The
    // flag is set only on this path, so a rejected file does not count as customized.
    m_cloudServerSettingsCustomized = true;
    m_cloudServerConfiguration = loaded;
}

void AppDelegate::_setupNotificationCategories()
{
    UserNotificationCenter::Action open{MainWindowSyncStatus::PasswordRequiredShowActionIdentifier,
                                        L("Open Rurureru")};
    UserNotificationCenter::Category category{MainWindowSyncStatus::PasswordRequiredCategoryIdentifier,
                                              {open}};
    UserNotificationCenter::current().setNotificationCategories({category});
    connect(&UserNotificationCenter::current(), &UserNotificationCenter::actionInvoked, this,
            [this](const QString& notification, const QString& action, const QVariantMap&) {
                // The signal covers other notifications and actions as well, so both identifiers
                // must match. While the application is locked the request is just noted in a flag;
                // the window opens directly only when unlocked.
                if (notification != MainWindowSyncStatus::PasswordRequiredNotificationIdentifier ||
                    action != MainWindowSyncStatus::PasswordRequiredShowActionIdentifier)
                    return;
                if (isLocked())
                    setShowCloudSignInAfterLogin(true);
                else
                    showRurureruCloudSignInWindow();
            });
}

// Activity, reopen, terminate

void AppDelegate::userIsStillActive()
{
    m_lastActiveDate = Clock::current().now();
}

void AppDelegate::applicationDidBecomeActive()
{
    userIsStillActive();
}

QWidget* AppDelegate::editWindow() const
{
    QKDocument* document = vaultDocument();
    EditWindowController* controller = document ? document->editWindowController() : nullptr;
    return controller ? controller->window() : nullptr;
}

// The folder is set up again, because it may have disappeared since launch; false means that
// termination has already been requested.
bool AppDelegate::applicationShouldHandleReopen(bool hasVisibleWindows)
{
    if (!_setupDocumentsDirectory())
        return false;
    if (!hasVisibleWindows)
        _launchDefaultDocument(true);
    QKDocument* document = vaultDocument();
    // Checked even when hasVisibleWindows is true, since the visible window may be something other
    // than the main one. The controller is made before it is used below, as a vault opened for the
    // hot-key panel may have none.
    if (document && !(editWindow() && editWindow()->isVisible())) {
        // A hot-key launch opened the vault without its main window; one main window is enough.
        if (!document->editWindowController())
            document->makeWindowControllers();
        document->editWindowController()->showWindow();
    }
    if (QWidget* window = editWindow()) {
        window->raise();
        window->activateWindow();
    }
    return true;
}

// Now means that nothing holds up quitting; Later means that _replyToApplicationShouldTerminate
// will let it go ahead. The lock is used as the way out only while unlocked, because a lock
// request on a locked application does nothing and quitting would wait for an answer that does not
// come.
AppDelegate::TerminateReply AppDelegate::applicationShouldTerminate()
{
    QKDocument* document = vaultDocument();
    EditWindowController* controller = document ? document->editWindowController() : nullptr;
    // A running sync ends first: the lock waits for it, and quitting waits for the lock.
    if (!isLocked() && _syncRunning()) {
        // Set before the lock starts, so the lock sequence finds the pending quit however quickly
        // it finishes.
        m_waitingForApplicationToTerminate = true;
        lockApplication();
        return TerminateReply::Later;
    }
    if (!controller || !controller->isEditing())
        return TerminateReply::Now;
    // An edit in progress is ended (and saved) before quitting, whether or not a sync runs;
    // with a sync session running the lock does it, and quitting waits for the closed database.
    m_waitingForApplicationToTerminate = true;
    if (!isLocked() && QVSessionManager(VeilDBManager::sharedManager()).sessionRunning()) {
        lockApplication();
        return TerminateReply::Later;
    }
    // The completion may run after the delegate is gone; the QPointer is then null and the reply
    // is skipped.
    QPointer<AppDelegate> self(this);
    controller->endEditingWithCompletion([self] {
        if (self)
            self->_replyToApplicationShouldTerminate();
    });
    return TerminateReply::Later;
}

void AppDelegate::dismissLoginSheetAndQuit()
{
    _saveTouchedAtDateOfSelectedEntry();
    // On Later nothing is done here, since the pending reply finishes the quit; terminating at
    // once would cut off the running sync or edit.
    if (applicationShouldTerminate() == TerminateReply::Now)
        terminateApplication(0);
}

QString AppDelegate::buildVariantName() const
{
    // The constructor sets 3, which gives "Beta Build"; a number outside 1 to 6, such as 0 or 7,
    // gives "Custom Build".
    switch (m_buildVariant) {
    case 1:
        return L("Direct Download");
    case 2:
        return L("Mac App Store");
    case 3:
        return L("Beta Build");
    case 4:
        return L("Localizations Build");
    case 5:
        return L("Enterprise Build");
    case 6:
        return L("Developer Build");
    default:
        return L("Custom Build");
    }
}

QString AppDelegate::machineModel()
{
    QFile file(QStringLiteral("/sys/class/dmi/id/product_name"));
    // The kernel ends the product name with a line break, which trimmed() removes. An unreadable
    // file and a blank name both end up as an empty string and get the fixed text below, so the
    // statistics payload does not carry an empty value.
    const QString model =
        file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()).trimmed() : QString();
    return model.isEmpty() ? QStringLiteral("Just an Apple Computer") : model;
}

} // namespace rr
