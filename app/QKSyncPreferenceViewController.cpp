/*
 * Builds and runs the preferences tab where the user picks a sync service and manages its folder
 * or account. The chosen service lives in the user defaults, and m_selectedSyncType and
 * m_syncServiceSelectedIndex mirror it for the widgets. A new choice is stored first, then
 * _updateSelectedSyncTypeAndBindings shows the rows that fit it, and updateSyncServiceStatus asks
 * the service whether it is linked and refreshes the rows that depend on the answer. Notifications
 * and the link callbacks lead back to the same refresh. Requests that delete cloud data run on a
 * background queue and return to the main thread before touching widgets.
 */
#include "app/QKSyncPreferenceViewController.h"

#include "app/AppDelegate.h"
#include "app/QKDocument.h"
#include "frameworks/CoreRurureru/CoreRurureruKeys.h"
#include "frameworks/CoreRurureru/QVCloudClient.h"
#include "frameworks/CoreRurureru/QVLogger.h"
#include "frameworks/CoreRurureru/QVSession.h"
#include "frameworks/CoreRurureru/RurureruSyncState.h"
#include "frameworks/CoreRurureru/transports/QVDriveSyncManager.h"
#include "frameworks/CoreRurureru/transports/QVDropboxSyncManager.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Alert.h"
#include "platform/ui/CommandRouter.h"
#include "platform/ui/Panels.h"
#include "platform/ui/Workspace.h"
#include "sync/QVSyncController.h"

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace rr {

namespace {
const QString kPrefsValueKey = QStringLiteral("prefsValue");
const QString kTitleKey = QStringLiteral("title");
const QString kCloudIsCurrentSyncTypeKey = QStringLiteral("QKRurureruCloudIsCurrentSyncTypeKey");

// Reads the defaults on each call, so a type stored a moment ago is what the callers get.
QString storedSyncType()
{
    return UserDefaults::standardUserDefaults().stringForKey(QKSyncTypePreferenceKey);
}
} // namespace

QKSyncPreferenceViewController::QKSyncPreferenceViewController(QObject* parent)
    : QKPreferenceViewController(QStringLiteral("SyncPreferences"), parent)
{
}

QKSyncPreferenceViewController::~QKSyncPreferenceViewController()
{
    // The observers added in viewDidLoad capture this as a raw pointer, so they must be gone
    // before the object is.
    NotificationCenter::defaultCenter().removeObserversOwnedBy(this);
}

// Creates the widgets for every service at once; which rows show is decided later in
// _updateSelectedSyncTypeAndBindings and _updateCloudDriveRows. The widgets are children of the
// returned view and are destroyed with it.
QWidget* QKSyncPreferenceViewController::loadView()
{
    auto* view = new QWidget;
    view->setObjectName(QStringLiteral("syncPreferences"));
    auto* layout = new QVBoxLayout(view);
    auto* form = new QFormLayout;
    m_syncServiceButton = new QComboBox(view);
    m_syncServiceButton->setObjectName(QStringLiteral("syncServiceButton"));
    m_syncServiceButton->setAccessibleName(tr("Sync service"));
    form->addRow(tr("Sync with:"), m_syncServiceButton);
    m_localFolderPathLabel = new QLabel(tr("Sync folder:"), view);
    auto* folderRow = new QHBoxLayout;
    m_localFolderPathField = new QLineEdit(view);
    m_localFolderPathField->setObjectName(QStringLiteral("localFolderPathField"));
    m_localFolderPathField->setReadOnly(true);
    // Tab goes from the service straight to Choose…; a click still selects the path.
    m_localFolderPathField->setFocusPolicy(Qt::ClickFocus);
    m_localFolderPathField->setMinimumWidth(280);
    m_localFolderPathField->setPlaceholderText(tr("No folder chosen"));
    m_localFolderPathField->setAccessibleName(tr("Sync folder"));
    m_changeLocalFolderButton = new QPushButton(tr("Choose…"), view);
    m_changeLocalFolderButton->setObjectName(QStringLiteral("changeLocalFolderButton"));
    folderRow->addWidget(m_localFolderPathField, 1);
    folderRow->addWidget(m_changeLocalFolderButton);
    form->addRow(m_localFolderPathLabel, folderRow);
    m_rurureruCloudAuthTitle = new QLabel(tr("Account:"), view);
    auto* cloudRow = new QHBoxLayout;
    m_rurureruCloudAuthLabel = new QLabel(view);
    m_rurureruCloudAuthLabel->setObjectName(QStringLiteral("rurureruCloudAuthLabel"));
    m_signInQuorvatSyncButton = new QPushButton(tr("&Sign In…"), view);
    m_signInQuorvatSyncButton->setObjectName(QStringLiteral("signInQuorvatSyncButton"));
    m_unlinkRurureruCloudButton = new QPushButton(tr("Sign Out"), view);
    m_unlinkRurureruCloudButton->setObjectName(QStringLiteral("unlinkRurureruCloudButton"));
    m_manageAccountButton = new QPushButton(tr("&Manage Account…"), view);
    m_manageAccountButton->setObjectName(QStringLiteral("manageAccountButton"));
    m_deleteDataButton = new QPushButton(tr("Delete My Data…"), view);
    m_deleteDataButton->setObjectName(QStringLiteral("deleteDataButton"));
    m_deleteAccountButton = new QPushButton(tr("Delete Account…"), view);
    m_deleteAccountButton->setObjectName(QStringLiteral("deleteAccountButton"));
    cloudRow->addWidget(m_rurureruCloudAuthLabel, 1);
    cloudRow->addWidget(m_signInQuorvatSyncButton);
    cloudRow->addWidget(m_unlinkRurureruCloudButton);
    form->addRow(m_rurureruCloudAuthTitle, cloudRow);
    auto* cloudDeletion = new QHBoxLayout;
    cloudDeletion->addStretch(1);
    cloudDeletion->addWidget(m_manageAccountButton);
    cloudDeletion->addWidget(m_deleteDataButton);
    cloudDeletion->addWidget(m_deleteAccountButton);
    form->addRow(QString(), cloudDeletion);
    layout->addLayout(form);
    connect(m_signInQuorvatSyncButton, &QPushButton::clicked, this,
            &QKSyncPreferenceViewController::signIntoQuorvatSync);
    connect(m_unlinkRurureruCloudButton, &QPushButton::clicked, this,
            &QKSyncPreferenceViewController::signOutOfRurureruCloud);
    connect(m_deleteDataButton, &QPushButton::clicked, this, &QKSyncPreferenceViewController::deleteMyData);
    connect(m_manageAccountButton, &QPushButton::clicked, this,
            &QKSyncPreferenceViewController::manageAccount);
    connect(m_deleteAccountButton, &QPushButton::clicked, this,
            &QKSyncPreferenceViewController::deleteMyAccount);
    m_noneExplanation = new QLabel(tr("This vault is not synced with other devices."), view);
    m_noneExplanation->setWordWrap(true);
    layout->addWidget(m_noneExplanation);
    m_cloudDriveExplanation = new QLabel(view);
    m_cloudDriveExplanation->setObjectName(QStringLiteral("cloudDriveExplanation"));
    m_cloudDriveExplanation->setWordWrap(true);
    layout->addWidget(m_cloudDriveExplanation);
    m_syncStatusTextField = new QLabel(view);
    m_syncStatusTextField->setObjectName(QStringLiteral("syncStatusTextField"));
    m_syncStatusTextField->setWordWrap(true);
    // The status can carry the name a device on the network gave itself.
    m_syncStatusTextField->setTextFormat(Qt::PlainText);
    m_unlinkDriveButton = new QPushButton(tr("Unlink"), view);
    m_unlinkDriveButton->setObjectName(QStringLiteral("unlinkDriveButton"));
    auto* statusRow = new QHBoxLayout;
    statusRow->addWidget(m_syncStatusTextField, 1);
    statusRow->addWidget(m_unlinkDriveButton);
    layout->addLayout(statusRow);
    layout->addStretch(1);
    connect(m_unlinkDriveButton, &QPushButton::clicked, this,
            &QKSyncPreferenceViewController::unlinkCloudService);
    // The activated signal is sent when the user picks an entry, not when setCurrentIndex is
    // called. _updateSelectedSyncTypeAndBindings can therefore set the box without storing the
    // type again. The index is saved first because syncPreferenceChanged reads it from the member.
    connect(m_syncServiceButton, &QComboBox::activated, this, [this](int index) {
        m_syncServiceSelectedIndex = index;
        syncPreferenceChanged();
    });
    connect(m_changeLocalFolderButton, &QPushButton::clicked, this,
            &QKSyncPreferenceViewController::changeLocalFolderPath);
    return view;
}

void QKSyncPreferenceViewController::viewDidLoad()
{
    // Start from a known value: _setupSyncOptions shows rows according to this flag before
    // updateSyncServiceStatus has asked the service.
    m_isCloudServiceLinked = false;
    _setupSyncOptions();
    NotificationCenter::defaultCenter().addObserver(this, QVSyncControllerSyncStatusNotification, nullptr,
                                                    [this](const Notification&) { _statusChanged(); });
    // Signing in or out of the cloud account, wherever it was started, refreshes this tab through
    // these two notifications.
    for (const QString& name :
         {QVSessionClientAuthorizedNotification, QVSessionClientDeauthorizedNotification})
        NotificationCenter::defaultCenter().addObserver(this, name, nullptr, [this](const Notification&) {
            QPointer<QKSyncPreferenceViewController> self(this);
            // The refresh touches widgets, so it is passed to the main thread. The QPointer makes
            // it do nothing if the controller is destroyed before it runs.
            Dispatch::main([self] {
                if (self)
                    self->updateSyncServiceStatus(storedSyncType());
            });
        });
    _setupLocalFolderPath();
}

void QKSyncPreferenceViewController::viewWillAppear()
{
    // Picks up a type that was stored elsewhere while the tab was hidden. The link state is not
    // asked for again here.
    _updateSelectedSyncTypeAndBindings(storedSyncType());
}

// Fills the service box from the property list and selects the stored type. Box entries and
// m_syncTypeOptions keep the same order, so an index into one is valid for the other;
// syncPreferenceChanged relies on that.
void QKSyncPreferenceViewController::_setupSyncOptions()
{
    m_syncTypeOptions = PropertyList::readFromFile(SyncTypesResource).toList();
    m_syncServiceButton->clear();
    for (const QVariant& option : m_syncTypeOptions) {
        const QVariantMap entry = option.toMap();
        // The title is passed through tr at run time, so it can be translated even though it comes
        // from a data file. The preference value travels along as item data.
        m_syncServiceButton->addItem(tr(qPrintable(entry.value(kTitleKey).toString())),
                                     entry.value(kPrefsValueKey));
    }
    const QString stored = storedSyncType();
    // A stored type that the list does not offer is shown as "none", but the stored value itself
    // is left unchanged.
    if (indexOfSyncType(stored) >= 0)
        _updateSelectedSyncTypeAndBindings(stored);
    else
        _updateSelectedSyncTypeAndBindings(QKSyncTypeNone);
    // This flag repeats whether the stored type is the cloud service. syncPreferenceChanged writes
    // it too, so both places must change together.
    UserDefaults::standardUserDefaults().setBool(stored == QKSyncTypeQuorvat, kCloudIsCurrentSyncTypeKey);
    updateSyncServiceStatus(stored);
}

void QKSyncPreferenceViewController::_setupLocalFolderPath()
{
    // The value is read as a plain path, the form in which _updateLocalFolderTo stores it. If it
    // is empty, the field keeps its placeholder text.
    const QString path =
        UserDefaults::standardUserDefaults().objectForKey(QKSyncLocalFolderBookmarkDataKey).toString();
    if (!path.isEmpty())
        m_localFolderPathField->setText(QDir::toNativeSeparators(path));
}

// Returns the position of the first option with this preference value, or -1 if none has it. Given
// -1, the combo box shows no selection.
int QKSyncPreferenceViewController::indexOfSyncType(const QString& syncType) const
{
    for (int i = 0; i < m_syncTypeOptions.size(); ++i)
        if (m_syncTypeOptions[i].toMap().value(kPrefsValueKey).toString() == syncType)
            return i;
    return -1;
}

// Looks at the stored type, while the two methods below look at m_selectedSyncType. A new type
// must therefore be stored before the rows are updated, or the folder row would follow the old
// one.
bool QKSyncPreferenceViewController::isSyncLocal() const
{
    return storedSyncType() == QKSyncTypeLocalFolder;
}

bool QKSyncPreferenceViewController::isServiceNone() const
{
    return m_selectedSyncType == QKSyncTypeNone;
}

bool QKSyncPreferenceViewController::isServiceRurureruCloud() const
{
    return m_selectedSyncType == QKSyncTypeQuorvat;
}

// Records the type and shows the rows that belong to it. The two members are set even if the view
// is not loaded; the widgets are touched only once it is. It uses m_isCloudServiceLinked as it
// stands and does not ask the service, so callers that need a current link state go through
// updateSyncServiceStatus.
void QKSyncPreferenceViewController::_updateSelectedSyncTypeAndBindings(const QString& syncType)
{
    m_selectedSyncType = syncType;
    m_syncServiceSelectedIndex = indexOfSyncType(syncType);
    if (!isViewLoaded())
        return;
    m_syncServiceButton->setCurrentIndex(m_syncServiceSelectedIndex);
    const bool local = isSyncLocal();
    m_localFolderPathLabel->setVisible(local);
    m_localFolderPathField->setVisible(local);
    m_changeLocalFolderButton->setVisible(local);
    m_noneExplanation->setVisible(isServiceNone());
    const bool cloud = isServiceRurureruCloud();
    m_rurureruCloudAuthTitle->setVisible(cloud);
    m_rurureruCloudAuthLabel->setVisible(cloud);
    m_deleteDataButton->setVisible(cloud);
    m_deleteAccountButton->setVisible(cloud);
    // Sign In and Sign Out exclude each other: for the cloud type, exactly one of them shows. The
    // two delete buttons above depend on the type alone, so they show while signed out as well.
    m_signInQuorvatSyncButton->setVisible(cloud && !m_isCloudServiceLinked);
    m_unlinkRurureruCloudButton->setVisible(cloud && m_isCloudServiceLinked);
    m_manageAccountButton->setVisible(cloud && m_isCloudServiceLinked);
    _updateCloudDriveRows();
}

// Shows either the Unlink button or the sign-in hint for Drive and Dropbox, and neither for other
// types. With Dropbox selected and not linked, drive is false and cloudDrive is true, so the hint
// appears with the Dropbox text and the button stays hidden. Once linked, the two swap.
void QKSyncPreferenceViewController::_updateCloudDriveRows()
{
    if (!isViewLoaded())
        return;
    const bool drive = m_selectedSyncType == QKSyncTypeDrive;
    const bool cloudDrive = drive || m_selectedSyncType == QKSyncTypeDropbox;
    m_unlinkDriveButton->setVisible(cloudDrive && m_isCloudServiceLinked);
    m_cloudDriveExplanation->setVisible(cloudDrive && !m_isCloudServiceLinked);
    m_cloudDriveExplanation->setText(drive ? tr("Start Sync signs in to Google Drive in your browser.")
                                           : tr("Start Sync signs in to Dropbox in your browser."));
}

// Applies the entry the user picked in the service box. An index outside the option list is
// ignored, and picking the type already stored changes nothing.
void QKSyncPreferenceViewController::syncPreferenceChanged()
{
    if (m_syncServiceSelectedIndex < 0 || m_syncServiceSelectedIndex >= m_syncTypeOptions.size())
        return;
    const QString value =
        m_syncTypeOptions[m_syncServiceSelectedIndex].toMap().value(kPrefsValueKey).toString();
    if (value == storedSyncType())
        return;
    UserDefaults& defaults = UserDefaults::standardUserDefaults();
    // Stored before the rows are updated, because isSyncLocal and the check above read the
    // defaults.
    defaults.setObject(value, QKSyncTypePreferenceKey);
    // The shared sync configuration keeps its own record of the type and has to be told as well.
    RurureruSyncState::sharedState().syncConfiguration().setSyncTypeMacPreferenceKey(value);
    _updateSelectedSyncTypeAndBindings(value);
    // Until this call, m_isCloudServiceLinked still describes the previous service. Going from a
    // linked Drive to a cloud account that is signed out, the line above shows Sign Out at first;
    // this call then finds the account not authorized and updates the rows again, which brings up
    // Sign In.
    updateSyncServiceStatus(value);
    // The listener tries its port again once the user picks it anew.
    if (value == QKSyncTypeWiFi)
        QVSyncController::sharedController()->setSyncServiceUnavailable(false);
    defaults.setBool(value == QKSyncTypeQuorvat, kCloudIsCurrentSyncTypeKey);
}

void QKSyncPreferenceViewController::changeLocalFolderPath()
{
    Panels::Options options;
    options.title = tr("Choose a folder for sync");
    options.message = tr("Choose a folder to grant Rurureru permission to access it for sync.");
    options.prompt = tr("Choose");
    options.canCreateDirectories = true;
    const QString current =
        UserDefaults::standardUserDefaults().objectForKey(QKSyncLocalFolderBookmarkDataKey).toString();
    // The dialog opens at the folder in use, or in the home directory if none has been chosen yet.
    options.directory = current.isEmpty() ? QDir::homePath() : current;
    const QStringList chosen = Panels::run(Panels::Kind::ChooseFolder, options, view()->window());
    // Anything but exactly one chosen folder leaves the setting as it was.
    if (chosen.size() == 1)
        _updateLocalFolderTo(chosen.first());
}

void QKSyncPreferenceViewController::_updateLocalFolderTo(const QString& path)
{
    if (path.isEmpty())
        return;
    // The stored path is absolute, so it does not depend on the working directory of a later
    // launch. The field shows it with the platform's separators, while the defaults keep Qt's
    // forward slashes.
    const QString absolute = QFileInfo(path).absoluteFilePath();
    m_localFolderPathField->setText(QDir::toNativeSeparators(absolute));
    UserDefaults::standardUserDefaults().setObject(absolute, QKSyncLocalFolderBookmarkDataKey);
}

// Asks the service of the given type whether it is linked, then updates the status text and the
// rows that depend on it. The cloud account has its own row and returns early; Drive, Dropbox and
// Wi-Fi share the status line below. Callers pass the stored type, while the rows follow
// m_selectedSyncType.
void QKSyncPreferenceViewController::updateSyncServiceStatus(const QString& syncType)
{
    if (syncType == QKSyncTypeQuorvat) {
        m_currentSyncStatus.clear();
        // The link state is fetched even without a loaded view; only the widget updates below need
        // one.
        m_isCloudServiceLinked = QVSession::sharedSession().sessionClient().isAuthorized();
        if (!isViewLoaded())
            return;
        m_syncStatusTextField->clear();
        const QString account = QVCloudClient::sharedClient().accountEmail();
        // Shows the account's email if signed in, the service's name if the email is empty, and
        // "Not signed in" otherwise.
        m_rurureruCloudAuthLabel->setText(m_isCloudServiceLinked
                                              ? (account.isEmpty() ? tr("Rurureru Cloud") : account)
                                              : tr("Not signed in"));
        // Runs the row update again with the same type, since Sign In, Sign Out and Manage Account
        // depend on the flag just fetched. It does not call back into this method, so there is no
        // loop.
        _updateSelectedSyncTypeAndBindings(m_selectedSyncType);
        return;
    }
    if (m_unlinkDriveButton)
        m_unlinkDriveButton->setText(tr("Unlink"));
    // May be null if there is no app delegate or no vault document. Drive and Dropbox then show
    // just the service's name, and Wi-Fi leaves the status text as it is.
    const QKDocument* document = AppDelegate::shared() ? AppDelegate::shared()->vaultDocument() : nullptr;
    if (syncType == QKSyncTypeDrive) {
        m_isCloudServiceLinked = QVSyncController::sharedController()->driveSyncManager().isDriveAuthorized();
        const QString name = document ? document->driveAccountName() : QString();
        // There are three cases: not linked gives an empty line, linked without a known name gives
        // "Google Drive", and linked with the name "Ann" gives "Google Drive account: Ann".
        _setStatus(!m_isCloudServiceLinked ? QString()
                   : name.isEmpty()        ? tr("Google Drive")
                                           : tr("Google Drive account: %1").arg(name));
    } else if (syncType == QKSyncTypeDropbox) {
        _setStatus({});
        m_isCloudServiceLinked = QVDropboxSyncManager::authorizedClientExists();
        const QString name = document ? document->dropboxAccountName() : QString();
        _setStatus(!m_isCloudServiceLinked ? QString()
                   : name.isEmpty()        ? tr("Dropbox")
                                           : tr("Dropbox account: %1").arg(name));
    } else if (syncType == QKSyncTypeWiFi) {
        // Wi-Fi has no account to link, so the flag is cleared and cannot carry over from a
        // service selected earlier.
        m_isCloudServiceLinked = false;
        if (document)
            _setStatus(QVSyncController::sharedController()->currentStatus());
    }
    _updateCloudDriveRows();
}

void QKSyncPreferenceViewController::signIntoQuorvatSync()
{
    // The sign-in window is requested by command name and not opened here. This tab learns of a
    // sign-in through the authorized notification it observes.
    CommandRouter::shared().perform(QStringLiteral("showRurureruCloudSignInWindow"), this, view());
}

void QKSyncPreferenceViewController::manageAccount()
{
    const QUrl url = QVSession::sharedSession().sessionClient().URLForDashboard();
    // An empty address is not passed on to be opened; it is logged in the same way as a page that
    // fails to open.
    if (url.isEmpty() || !Workspace::openURL(url))
        QVLog("Unable to open the Rurureru Cloud account page");
}

void QKSyncPreferenceViewController::signOutOfRurureruCloud()
{
    // The Sync menu's sign-out: the document tells this tab when it is done.
    if (QKDocument* document = AppDelegate::shared() ? AppDelegate::shared()->vaultDocument() : nullptr)
        document->signOutOfRurureruCloud();
}

// Asks for confirmation, turns off automatic pushing and then has the cloud data deleted in the
// background. Any answer other than the first button, Confirm, ends it before anything has
// changed.
void QKSyncPreferenceViewController::deleteMyData()
{
    Alert alert(view()->window());
    alert.setAlertStyle(Alert::Style::Critical);
    alert.setMessageText(tr("Confirm Delete My Data"));
    alert.setInformativeText(tr("This will disable automatic sync and delete all of your data stored on the "
                                "Rurureru Cloud service."));
    alert.addButton(tr("Confirm"));
    alert.addButton(tr("Cancel"));
    if (alert.runModal() != ModalResponse::FirstButton)
        return;
    // Stays disabled until the result alert has been closed, so a second request cannot be started
    // from this button meanwhile.
    m_deleteDataButton->setEnabled(false);
    QVLogger::sharedLogger().addTextToLog(QStringLiteral("Disabling automatic sync."));
    // Turned off before the request is queued, so the setting is already in place when the
    // deletion starts.
    UserDefaults::standardUserDefaults().setBool(false, QVBackgroundSyncShouldPushKey);
    QVLogger::sharedLogger().addTextToLog(QStringLiteral("Initiating data delete request..."));
    QPointer<QKSyncPreferenceViewController> self(this);
    // The delete call returns its result directly, so it runs on a background queue to keep the
    // window responsive. The worker only passes the QPointer along; it is tested on the main
    // thread, where the widgets are used.
    Dispatch::global(Priority::High, [self] {
        Error error;
        const bool deleted = QVCloudClient::sharedClient().deleteUserData(&error);
        Dispatch::main([self, deleted, error] {
            // If the controller is gone by now, the result is dropped without an alert; the
            // request itself has already finished.
            if (!self)
                return;
            Alert done(self->view()->window());
            done.setAlertStyle(deleted ? Alert::Style::Informational : Alert::Style::Warning);
            done.setMessageText(deleted ? tr("Data Delete Successful") : error.localizedDescription());
            done.setInformativeText(deleted ? tr("Your data stored on Rurureru Cloud has been deleted.")
                                            : error.localizedFailureReason());
            done.addButton(tr("OK"));
            done.runModal();
            self->m_deleteDataButton->setEnabled(true);
        });
    });
}

// Follows the same path as deleteMyData: confirm, turn off automatic pushing, send the request in
// the background and return to the main thread.
void QKSyncPreferenceViewController::deleteMyAccount()
{
    Alert alert(view()->window());
    alert.setAlertStyle(Alert::Style::Critical);
    alert.setMessageText(tr("Delete your Rurureru Cloud account?"));
    alert.setInformativeText(
        tr("The account and all data it keeps in the cloud are deleted and cannot be brought "
           "back. This computer's vault stays as it is."));
    alert.addButton(tr("Delete Account"));
    alert.addButton(tr("Cancel"));
    if (alert.runModal() != ModalResponse::FirstButton)
        return;
    UserDefaults::standardUserDefaults().setBool(false, QVBackgroundSyncShouldPushKey);
    QPointer<QKSyncPreferenceViewController> self(this);
    Dispatch::global(Priority::High, [self] {
        Error error;
        const bool deleted = QVCloudClient::sharedClient().deleteAccount(&error);
        Dispatch::main([self, deleted, error] {
            if (!self)
                return;
            // Only a failure brings up an alert here; after a success, the refreshed account row
            // is what the user sees.
            if (!deleted) {
                Alert failed(self->view()->window());
                failed.setAlertStyle(Alert::Style::Warning);
                failed.setMessageText(error.localizedDescription());
                failed.setInformativeText(error.localizedFailureReason());
                failed.addButton(tr("OK"));
                failed.runModal();
            }
            self->cloudAccountUnlinked();
        });
    });
}

// Keeps the text in m_currentSyncStatus even when there is no label to show it.
void QKSyncPreferenceViewController::_setStatus(const QString& status)
{
    m_currentSyncStatus = status;
    if (m_syncStatusTextField)
        m_syncStatusTextField->setText(m_currentSyncStatus);
}

void QKSyncPreferenceViewController::cloudAccountLinked()
{
    _linkChanged(true);
}

void QKSyncPreferenceViewController::cloudAccountUnlinked()
{
    _linkChanged(false);
}

// Sets the flag at once and queues a refresh on the main thread. For the cloud account, Drive,
// Dropbox and Wi-Fi that refresh sets the flag anew, so the value passed in holds only until then.
void QKSyncPreferenceViewController::_linkChanged(bool linked)
{
    m_isCloudServiceLinked = linked;
    QPointer<QKSyncPreferenceViewController> self(this);
    Dispatch::main([self] {
        if (self)
            self->updateSyncServiceStatus(storedSyncType());
    });
}

void QKSyncPreferenceViewController::dropboxAuthorized()
{
    // Refreshes directly instead of queueing like _linkChanged, so it has to be called on the main
    // thread.
    updateSyncServiceStatus(storedSyncType());
}

void QKSyncPreferenceViewController::unlinkCloudService()
{
    // The document does the unlinking. This tab changes neither its flag nor its rows here, and
    // without a document the click has no effect.
    if (QKDocument* document = AppDelegate::shared() ? AppDelegate::shared()->vaultDocument() : nullptr)
        document->unlinkCloudService();
}

void QKSyncPreferenceViewController::_statusChanged()
{
    // The text is fetched from the sync controller when the notification arrives; the
    // notification's own content is not used.
    _setStatus(QVSyncController::sharedController()->currentStatus());
}

} // namespace rr
