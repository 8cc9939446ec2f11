#pragma once

#include "frameworks/RAViroDezad/QVStatisticsMessenger.h"

#include "frameworks/CoreRurureru/CloudServerConfiguration.h"
#include "mainwindow/ApplicationLockControl.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/linux/ScreenLockObserver.h"
#include "platform/ui/Responder.h"

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QUrl>
#include <QVariantMap>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>

class QWidget;

namespace rr {

class ExternalEvents;
class QKAutolockConfiguration;
class QKDocument;
class QKDocumentController;
class QKSoftwareUpdateDriver;
class SoftwareUpdater;
class WindowController;
struct LCSignInCredentials;

// The application delegate: everything between the start of the process and the vault window,
// and the answers to reopen and terminate requests. Main thread, except isLocked.
class AppDelegate : public QObject,
                    public QVStatisticsDelegate,
                    public Responder,
                    public ApplicationLockControl {
    Q_OBJECT
  public:
    enum class TerminateReply { Now, Later };
    using DocumentCompletion = std::function<void(QKDocument* document)>;

    static inline const QString DocumentsFolderName = QStringLiteral("Skein");
    static inline const QString PropertiesFileName = QStringLiteral("Properties.plist");
    static inline const QString DefaultsResource = QStringLiteral(":/app/QKUserDefaults.plist");
    static inline const QString InfoResource = QStringLiteral(":/app/Info.plist");
    // Control+Shift+backslash as an X11 keysym and modifier mask (ShiftMask | ControlMask).
    static constexpr int kDefaultHotKeyCode = 0x5c;
    static constexpr int kDefaultHotKeyModifiers = 0x1 | 0x4;

    AppDelegate(QObject* parent = nullptr);
    ~AppDelegate() override;
    // The delegate of the running application, or nullptr.
    static AppDelegate* shared();

    // The registration domain: the bundled defaults, the backup path and the hot key.
    static void setupDefaults();

    void applicationWillFinishLaunching();
    void applicationDidFinishLaunching();
    TerminateReply applicationShouldTerminate();
    bool applicationShouldTerminateAfterLastWindowClosed() const { return false; }
    bool applicationShouldOpenUntitledFile() const { return false; }
    // A second start without arguments, or the desktop's activation.
    bool applicationShouldHandleReopen(bool hasVisibleWindows);
    void applicationDidBecomeActive();
    // Saves what the lock sequence saves, then asks the application to terminate.
    void dismissLoginSheetAndQuit();

    // The documents folder and the default vault.
    QUrl documentsURL() const { return m_documentsURL; }
    QString documentPath() const { return m_documentsURL.toLocalFile(); }
    void setDocumentPath(const QString& path) { m_documentsURL = QUrl::fromLocalFile(path); }
    // NO when the folder cannot be made: the user was told and the application ends.
    bool _setupDocumentsDirectory();
    static QString _sharedGroupContainerURL();
    static QString _oldDocumentsURL();
    bool _containerNeedsUpgrade() const;
    bool _upgradeContainer(Error* error);
    void launchDefaultDocument(bool display = true);
    void _launchDefaultDocument(bool display, const DocumentCompletion& completion = {});
    void fetchlingHotkeyPressed();
    bool _isLaunchSequenceRemote();
    static bool _isApplicationRunning(const QString& busName);
    QKDocumentController* docController() const { return m_docController; }
    QKDocument* vaultDocument() const;
    static QString pathForDocument(const QString& fileName);
    QVariantMap applicationProperties() const;
    bool setApplicationProperties(const QVariantMap& properties, Error* error = nullptr);

    // State.
    bool isLocked() const { return m_isLocked; }
    void setIsLocked(bool locked) { m_isLocked = locked; }
    bool applicationLaunchedAgent() const { return m_applicationLaunchedAgent; }
    bool launchSequenceIsRemote() const { return m_launchSequenceIsRemote; }
    bool cloudServerSettingsCustomized() const { return m_cloudServerSettingsCustomized; }
    std::optional<CloudServerConfiguration> cloudServerConfiguration() const
    {
        return m_cloudServerConfiguration;
    }
    bool showCloudSignInAfterLogin() const { return m_showCloudSignInAfterLogin; }
    void setShowCloudSignInAfterLogin(bool show) { m_showCloudSignInAfterLogin = show; }
    bool waitingForApplicationToTerminate() const { return m_waitingForApplicationToTerminate; }
    void setWaitingForApplicationToTerminate(bool waiting) { m_waitingForApplicationToTerminate = waiting; }
    bool isLockingNotificationEnabled() const { return m_isLockingNotificationEnabled; }
    void setLockingNotificationEnabled(bool enabled) { m_isLockingNotificationEnabled = enabled; }
    QDateTime lastActiveDate() const { return m_lastActiveDate; }
    // Any user input: the activity clock of auto-lock.
    void userIsStillActive();
    unsigned buildVariant() const { return m_buildVariant; }
    QString buildVariantName() const;
    bool editingAllowed() const { return true; }
    QUrl openFileRequestURL() const { return m_openFileRequestURL; }
    void setOpenFileRequestURL(const QUrl& url) { m_openFileRequestURL = url; }
    QString magicLinkToken() const { return m_magicLinkToken; }
    void setMagicLinkToken(const QString& token) { m_magicLinkToken = token; }
    QWidget* editWindow() const;

    static QString machineModel();

    // Anonymous statistics, only after the user opted in; the public form serves first-run setup.
    void enableStatistics() { _enableStatisticsCollection(); }
    void _enableStatisticsCollection();
    bool shouldDeliverQueuedMessages() override;

    // The cloud server of the information resource, or the override file's when it is sound.
    void setupCloudServerConfiguration();
    void _setupNotificationCategories();

    // --- Commands and entry points from outside (AppDelegateCommands.cpp) ---
    static inline const QString SyncKeyPathExtension = QStringLiteral("synckey");
    static inline const QString MagicLinkPath = QStringLiteral("/magic-link/email");
    static inline const QString MagicLinkTokenQueryItem = QStringLiteral("token");
    static inline const QString SupportSubject = QStringLiteral("Rurureru for Linux Support");
    static constexpr int kReportedSchemaVersion = 31;
    // The cloud account side of an e-mailed sign-in link, provided by the cloud sign-in.
    struct CloudSignIn {
        // YES while this device waits for the link of a sign-in it asked for.
        std::function<bool()> isAwaitingEmailSignIn;
        std::function<void(const QString& token)> signInWithToken;
    };
    // The sync-key import window, provided by the sync-key set-up; handed a regular file.
    using SyncKeyFileImporter = std::function<void(const QUrl& file)>;
    void setCloudSignIn(CloudSignIn signIn) { m_cloudSignIn = std::move(signIn); }
    void setSyncKeyFileImporter(SyncKeyFileImporter importer) { m_syncKeyFileImporter = std::move(importer); }

    // URLs, sign-in links, files and quit requests that a second start hands over.
    void connectExternalEvents(ExternalEvents& events);
    // A URL event: "rurureru:" URLs go to the cloud client; anything else is ignored.
    void handleURL(const QUrl& url);
    // A web link handed to the application: only the cloud's e-mailed sign-in link is taken.
    bool continueUserActivity(const QUrl& webpageURL);
    // A file opened from the file manager: only a regular ".synckey" file is accepted.
    bool openFile(const QString& path);
    void respondToOpenFileRequest();
    // The sync-key import window for a key file, over the main window (AppDelegateSyncKey.cpp).
    void importSyncKeyFile(const QUrl& file);
    // The "Backup Sync Key" window; with authentication only after the master password was proved.
    void backupSyncKeyWithAuthentication(bool authenticate);
    // True when a stored sign-in link was used.
    bool useMagicLinkTokenToSignInToLCIfAvailable();
    // After a login: the sync-key file and sign-in link that arrived while locked.
    void takeUpRequestsHeldWhileLocked();
    void showMainWindow();
    // The cloud account window, on its creation or its sign-in view (a new window each time).
    void showRurureruCloudCreateAccount();
    void showRurureruCloudSignInWindow();
    // Signs in through the account window, reusing a visible one.
    void signInToLCWithCreds(const LCSignInCredentials& credentials);
    // First-run setup offers the cloud account pages once a server configuration names the cloud.
    void registerSetupCloudPages();
    void editEntryWithGUID(const QString& guid);
    void presentAlertForError(const Error& error);
    void showRurureruDocumentation();
    void showGettingStarted();
    void joinMailingList();
    void showHelpKeyboardShortcts();
    void openCommunityForum();
    void openPrivacyPolicyURL();
    void emailSupport();
    void _emailSupportWithSubject(const QString& subject);
    QUrl supportEmailURL(const QString& subject) const;

    bool isValidActionDuringSync(const QString& command) const;
    ValidationState validateCommand(const QString& command, ValidatedItem::Kind kind) const;
    bool respondsToCommand(const QString& command) const override;
    void performCommand(const QString& command, QObject* sender) override;
    ValidationState validateItem(const ValidatedItem& item, ValidationState proposed) override;

    // --- About and software updates (AppDelegateUpdates.cpp) ---
    void showAboutPanel();
    // Makes and starts the updater; once, while launching finishes.
    void _initializeSoftwareUpdater();
    // A check the user asked for: its result is shown whatever it is.
    void checkForUpdates();
    // The beta opt-in question, as a sheet on the main window.
    void askUserToEnableBetaUpdates();
    SoftwareUpdater* softwareUpdater() const;

    // --- Lock, auto-lock and screen lock (AppDelegateLock.cpp) ---
    static constexpr int kAutolockCheckIntervalMs = 10000;
    static inline const QString LockNotificationIdentifier = QStringLiteral("RurureruIsLockedNotification");
    QKAutolockConfiguration& autolockConfiguration() const { return *m_autolockConfiguration; }
    // Paused around blocking operations, imports and syncs, whose owners start it again.
    void startAutolockTimer() { _startAutolockTimer(); }
    void stopAutolockTimer() { _stopAutolockTimer(); }
    // ApplicationLockControl: what each main window is handed.
    void pauseAutolockTimer() override { _stopAutolockTimer(); }
    // Edit mode ended by the lock sequence must not set the timer going again.
    void resumeAutolockTimer() override
    {
        if (!isLocked())
            _startAutolockTimer();
    }
    bool isApplicationLocked() const override { return isLocked(); }
    void _startAutolockTimer();
    bool _syncRunning() const;
    void _lockAfterSync(std::function<void()> completion, qint64 deadlineMs, bool cancelled);
    void _lockAfterRunningOperations(const std::function<void()>& completion);
    void _stopAutolockTimer();
    bool autolockTimerIsRunning() const { return m_autolockTimerIsRunning; }
    // One pass of the idle check that the timer runs every 10 seconds.
    void _checkLastActiveDate();
    void startObservingScreenSaverAndScreenLock();
    void stopObservingScreenSaverAndScreenLock();
    bool isObservingScreenNotifications() const { return m_observingScreenNotifications; }
    // The observer of the desktop's screen lock; made on the session and system buses on first
    // use unless one was handed in (tests use the private bus). The delegate takes ownership.
    void setScreenLockObserver(ScreenLockObserver* observer);
    // The one lock sequence. From any thread; a request while locked does nothing, and its
    // completion is then never run. The completion runs on the thread that detached the sync
    // session, once the database is closed.
    void lockApplication() { lockApplicationWithCompletion({}); }
    void lockApplicationWithCompletion(std::function<void()> completion);
    // How long a lock waits for a running sync before cancelling it, and again for the cancelled
    // run to stop, and how often it looks.
    static constexpr qint64 kLockSyncWaitMs = 10000;
    static constexpr int kLockSyncPollMs = 100;
    void toggleApplicationLock();
    void unlockApplication();
    // The lock of the idle check and the screen lock, with the optional lock notice.
    void _lockWithNotification();
    void _saveTouchedAtDateOfSelectedEntry();
    // Lets a termination that waited for the lock go ahead (main thread).
    void _replyToApplicationShouldTerminate();
    // The cloud account window while it is open; the lock closes it.
    WindowController* cloudAccountWindowController() const;
    void setCloudAccountWindowController(WindowController* controller);

  private:
    void _runLockSequence(const std::function<void()>& completion);
    // Empty unless a window's import or export is queued or running.
    std::function<void()> _waitForRunningOperations() const;
    void _postLockNotification();
    void _autolockConfigChanged(const Notification& notification);
    void _userDefaultsDidChange(const Notification& notification);
    void _observeLockSettings();
    ScreenLockObserver* screenLockObserver();

    void _shouldEndSession(const Notification& notification);
    void openDefaultPackage(const QString& packagePath, bool display, const DocumentCompletion& completion);
    void makeNewVault(const QString& packagePath);
    void failLaunch(const QString& logLine, const Error& error);

    QUrl m_documentsURL;
    std::atomic_bool m_isLocked = true;
    bool m_launchSequenceIsRemote = false;
    bool m_applicationLaunchedAgent = false;
    QDateTime m_lastActiveDate;
    bool m_cloudServerSettingsCustomized = false;
    std::optional<CloudServerConfiguration> m_cloudServerConfiguration;
    std::atomic_bool m_showCloudSignInAfterLogin = false;
    std::atomic_bool m_waitingForApplicationToTerminate = false;
    // Set from whichever thread the notification service answers on.
    std::atomic_bool m_isLockingNotificationEnabled = false;
    unsigned m_buildVariant = 3;
    QUrl m_openFileRequestURL;
    bool m_respondingToOpenFileRequest = false;
    QKDocumentController* m_docController = nullptr;
    QString m_magicLinkToken;
    CloudSignIn m_cloudSignIn;
    SyncKeyFileImporter m_syncKeyFileImporter;

    std::unique_ptr<QKSoftwareUpdateDriver> m_softwareUpdateDriver;
    QPointer<QObject> m_softwareUpdater; // a SoftwareUpdater

    // Lock, auto-lock and screen lock.
    std::unique_ptr<QKAutolockConfiguration> m_autolockConfiguration;
    QPointer<QTimer> m_autolockTimer;
    bool m_autolockTimerIsRunning = false;
    bool m_observingScreenNotifications = false;
    QPointer<ScreenLockObserver> m_screenLockObserver;
    QPointer<QObject> m_cloudAccountWindowController; // a WindowController
};

} // namespace rr
