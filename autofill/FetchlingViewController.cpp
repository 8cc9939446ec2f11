/*
 * Drives one autofill request from unlocking to its answer. The login screen reports back through
 * userAuthenticated, which picks the next step by m_activityMode: show the picker, fetch one
 * record directly, or show the configuration screen. Each path ends in a call on m_agentDelegate,
 * which delivers a credential, cancels or reports the configuration's outcome. The mode, service
 * identifiers and record identifier must therefore be set before the user unlocks. Matches live in
 * the shared QVCredentialFetcher and are reset when the view disappears.
 */
#include "autofill/FetchlingViewController.h"

#include "autofill/FetchlingConfigViewController.h"
#include "autofill/FetchlingCredentialCompletion.h"
#include "autofill/FetchlingDefaults.h"
#include "autofill/FetchlingLoginViewController.h"
#include "autofill/FetchlingSelectViewController.h"
#include "autofill/FetchlingStatistics.h"
#include "autofill/FetchlingWebsiteSaver.h"
#include "autofill/QKFetchlingTabView.h"
#include "frameworks/RAViroDezad/QVAgentCipherManager.h"
#include "frameworks/RAViroDezad/QVDatabaseLocation.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/Log.h"
#include "platform/ui/Alert.h"
#include "platform/ui/ModalResponse.h"

#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace rr {

FetchlingViewController::FetchlingViewController(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("fetchlingViewController"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_customTabView = new QKFetchlingTabView(this);
    layout->addWidget(m_customTabView);
    m_loginViewController = new FetchlingLoginViewController(m_customTabView);
    m_pickerTab = new QWidget(m_customTabView);
    m_pickerTab->setLayout(new QVBoxLayout);
    m_pickerTab->layout()->setContentsMargins(0, 0, 0, 0);
    m_configTab = new QWidget(m_customTabView);
    m_configTab->setLayout(new QVBoxLayout);
    m_configTab->layout()->setContentsMargins(0, 0, 0, 0);
    // The widgets are added in the order of the Tab enum, because setCurrentIndex and selectedTab
    // use its values as plain indexes: unlock 0, picker 1, configuration 2.
    m_customTabView->addWidget(m_loginViewController);
    m_customTabView->addWidget(m_pickerTab);
    m_customTabView->addWidget(m_configTab);
    m_customTabView->setCurrentIndex(UnlockTab);

    // Where the vault lies; nothing is opened yet.
    m_documentsURL = QVDatabaseLocation::documentsDirectory();
    QVAgentCipherManager& agent = QVAgentCipherManager::sharedManager();
    VeilDBManager& manager = agent.cipherManager();
    // The cipher manager is shared, so a database that is already unlocked keeps the path and
    // delegate it has.
    if (!manager.isDatabaseUnlocked()) {
        manager.setDatabasePath(QVDatabaseLocation::databasePath());
        manager.setDelegate(&agent);
    }
    m_loginViewController->setActivityDelegate(this);
    m_customTabView->setActivityDelegate(this);
}

FetchlingViewController::~FetchlingViewController() = default;

int FetchlingViewController::selectedTab() const
{
    return m_customTabView->currentIndex();
}

// Each appearance starts at the unlock tab again, even when a picker or configuration screen from
// before still exists.
void FetchlingViewController::viewDidAppear()
{
    m_customTabView->setCurrentIndex(UnlockTab);
    m_loginViewController->viewDidAppear();
}

void FetchlingViewController::viewWillDisappear()
{
    _resetMatchesAndCleanup();
}

// The one branching point after unlocking. It also runs a second time when the user answers the
// "Credential Not Found" alert with a search, by then in list mode. A mode without a case leaves
// the unlock tab showing.
void FetchlingViewController::userAuthenticated()
{
    FetchlingStatistics::post(FetchlingStatistics::VaultUnlocked);
    switch (m_activityMode) {
    case FetchlingActivityModeCredentialList:
        _setupCredentialFetcher();
        _showSelectionView();
        break;
    case FetchlingActivityModeCredentialIdentity:
        _setupCredentialFetcher();
        _completeQuickTypeFill();
        break;
    case FetchlingActivityModeConfiguration:
        _showConfigView();
        break;
    default:
        break;
    }
}

void FetchlingViewController::_setupCredentialFetcher()
{
    // A QuickType pick is looked up by its record identifier, so the fetcher gets no services to
    // match. The other modes pass on the identifiers of the request. This must run before the
    // picker or the lookup uses the fetcher.
    const QStringList services =
        m_activityMode == FetchlingActivityModeCredentialIdentity ? QStringList() : m_serviceIdentifiers;
    QVCredentialFetcher::sharedFetcher().setCredentialInfo(QVCredentialInfo(services));
}

void FetchlingViewController::_showSelectionView()
{
    // The picker is built once and then reused: viewDidLoad, which loads the matches, runs only at
    // creation, while viewDidAppear runs at every showing. The delegate is set before loading
    // starts.
    if (!m_selectViewController) {
        m_selectViewController = new FetchlingSelectViewController(m_pickerTab);
        m_selectViewController->setActivityDelegate(this);
        m_pickerTab->layout()->addWidget(m_selectViewController);
        m_customTabView->setCurrentIndex(PickerTab);
        m_selectViewController->viewDidLoad();
    } else {
        m_customTabView->setCurrentIndex(PickerTab);
    }
    m_selectViewController->viewDidAppear();
}

void FetchlingViewController::_showConfigView()
{
    // The signals are connected only when the screen is made. Connecting at every showing would
    // make one click call the handlers several times.
    if (!m_configViewController) {
        m_configViewController = new FetchlingConfigViewController(m_configTab);
        connect(m_configViewController, &FetchlingConfigViewController::userCompletedConfiguration, this,
                &FetchlingViewController::userCompletedConfiguration);
        connect(m_configViewController, &FetchlingConfigViewController::userDeferredConfiguration, this,
                &FetchlingViewController::userDeferredConfiguration);
        connect(m_configViewController, &FetchlingConfigViewController::errorDuringConfiguration, this,
                &FetchlingViewController::errorDuringConfiguration);
        m_configTab->layout()->addWidget(m_configViewController);
    }
    m_customTabView->setCurrentIndex(ConfigurationTab);
    m_configViewController->configureButton()->setFocus(Qt::OtherFocusReason);
}

void FetchlingViewController::userSelectedEntry(const DMEntryPtr& entry)
{
    // A choice counts only while a credential list is being asked for; in other modes it is
    // dropped without an answer.
    if (m_activityMode != FetchlingActivityModeCredentialList)
        return;
    _completeRequestWithEntry(entry);
}

// Turns the chosen entry into an answer. An entry with neither user nor password cancels, one with
// just one of them is delivered directly, and one with both goes through the website question
// first.
void FetchlingViewController::_completeRequestWithEntry(const DMEntryPtr& entry)
{
    if (!m_agentDelegate)
        return;
    // Nothing chosen delivers nothing: the request is cancelled rather than answered empty.
    if (!entry) {
        m_agentDelegate->cancelRequest();
        return;
    }
    const QVFetchedCredential credential = QVCredentialFetcher::credentialForEntry(*entry);
    if (!credential.user && !credential.password) {
        m_agentDelegate->cancelRequest();
        return;
    }
    if (credential.user && credential.password) {
        _askUserToAddWebsiteFieldToEntry(entry, credential);
        return;
    }
    m_agentDelegate->completeRequestWithCredential(credential);
}

void FetchlingViewController::_askUserToAddWebsiteFieldToEntry(const DMEntryPtr& entry,
                                                               const QVFetchedCredential& credential)
{
    FetchlingWebsiteSaver& saver = websiteSaver();
    saver.setWindow(window());
    // The answer may arrive after this controller is gone, so the callback holds a guarded pointer
    // and its own copy of the credential. The delegate is also looked up only then, not when the
    // question is asked.
    QPointer<FetchlingViewController> self(this);
    saver.askUserToAddWebsiteFieldToEntry(
        entry, QVCredentialFetcher::sharedFetcher().credentialInfo().receivedFullURL(),
        [self, credential](bool alreadyPresentedPrompt) {
            if (self && self->m_agentDelegate)
                self->m_agentDelegate->completeRequestWithCredential(credential, alreadyPresentedPrompt);
        });
}

// Made at first use and kept, so the website question and resetDialogSuppression work on the same
// object and the same settings.
FetchlingWebsiteSaver& FetchlingViewController::websiteSaver()
{
    if (!m_websiteSaver)
        m_websiteSaver = std::make_unique<FetchlingWebsiteSaver>(
            QVCredentialFetcher::sharedFetcher().agentCipherManager().cipherManager(),
            FetchlingDefaults::standard());
    return *m_websiteSaver;
}

// Delivers the record named by m_recordIdentifier without showing the picker. A lookup that throws
// is logged and then treated like a record that wasn't found.
void FetchlingViewController::_completeQuickTypeFill()
{
    std::optional<QVFetchedCredential> credential;
    try {
        credential = QVCredentialFetcher::sharedFetcher().credentialForRecordIdentifier(m_recordIdentifier);
    } catch (const std::exception& e) {
        QVLog(QStringLiteral("Fetchling: unable to read the requested credential: %1")
                  .arg(QString::fromUtf8(e.what())));
    }
    // One of the two values is enough here, and the website question is not asked on this path.
    if (credential && (credential->user || credential->password)) {
        if (m_agentDelegate)
            m_agentDelegate->completeRequestWithCredential(*credential);
        return;
    }
    auto* alert = new Alert(window());
    alert->setObjectName(QStringLiteral("credentialNotFoundAlert"));
    alert->setAlertStyle(Alert::Style::Warning);
    alert->setMessageText(L("Credential Not Found"));
    alert->setInformativeText(L("Rurureru was unable to find an Entry matching the requested account."));
    alert->addButton(L("Search Rurureru"));
    alert->addButton(L("Cancel"));
    QPointer<FetchlingViewController> self(this);
    alert->beginSheetModalForWindow(window(), [self](int returnCode) {
        if (!self)
            return;
        if (returnCode == ModalResponse::FirstButton) {
            // Switching to list mode before userAuthenticated makes _setupCredentialFetcher pass
            // the service identifiers it left out for the single record, and then opens the
            // picker. Any other button cancels the request.
            self->m_activityMode = FetchlingActivityModeCredentialList;
            self->userAuthenticated();
            return;
        }
        if (self->m_agentDelegate)
            self->m_agentDelegate->cancelRequest();
    });
    emit credentialNotFoundShown(alert);
}

void FetchlingViewController::_resetMatchesAndCleanup()
{
    QVCredentialFetcher::sharedFetcher().resetMatches();
}

void FetchlingViewController::userCancelled()
{
    if (m_agentDelegate)
        m_agentDelegate->cancelRequest();
}

// The tab view's cancel and the screens' own cancel end in the same place.
void FetchlingViewController::tabViewCancelled()
{
    userCancelled();
}

void FetchlingViewController::userCompletedConfiguration()
{
    if (m_agentDelegate)
        m_agentDelegate->configurationComplete();
}

void FetchlingViewController::userDeferredConfiguration()
{
    if (m_agentDelegate)
        m_agentDelegate->configureAutoFillLater();
}

void FetchlingViewController::errorDuringConfiguration()
{
    if (m_agentDelegate)
        m_agentDelegate->configurationError();
}

void FetchlingViewController::resetDialogSuppression()
{
    websiteSaver().resetDialogSuppression();
}

unsigned FetchlingViewController::getAutoLockTimerDuration()
{
    // Without a delegate the duration reads as 0, and the setter below does nothing.
    return m_agentDelegate ? m_agentDelegate->getAutoLockTimerDuration() : 0;
}

void FetchlingViewController::setAutoLockTimerDuration(unsigned seconds)
{
    if (m_agentDelegate)
        m_agentDelegate->setAutoLockTimerDuration(seconds);
}

int FetchlingViewController::getAutoFillSettingCopyTOTP()
{
    return int(rr::getAutoFillSettingCopyTOTP(FetchlingDefaults::standard()));
}

void FetchlingViewController::setAutoFillSettingCopyTOTP(int setting)
{
    // Negative values become 0 before the conversion; -1 would otherwise turn into the largest
    // unsigned number.
    rr::setAutoFillSettingCopyTOTP(FetchlingDefaults::standard(), unsigned(qMax(setting, 0)));
}

} // namespace rr
