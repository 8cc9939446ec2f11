/*
 * Takes one autofill request from the host's entry point to its answer on the extension context.
 * The prepare methods give the screens their mode and data and then show them, while the request
 * without interface reads the vault directly. What the user does on the screens comes back through
 * the delegate methods; a credential first passes through FetchlingCredentialCompletion and
 * returns by the Host callback before it goes out. m_ended marks the request as answered, and
 * m_countsAsOpen pairs the auto-lock's requestBegan with its requestEnded.
 */
#include "autofill/CredentialProviderViewController.h"

#include "autofill/FetchlingAutoLock.h"
#include "autofill/FetchlingDefaults.h"
#include "autofill/FetchlingStatistics.h"
#include "autofill/FetchlingViewController.h"
#include "frameworks/RAViroDezad/QVAgentCipherManager.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Log.h"

#include <QVBoxLayout>

namespace rr {

CredentialProviderViewController::CredentialProviderViewController(ExtensionContext& context)
    : m_context(context)
{
    // m_view owns the root widget. The layout and the screens are its Qt children and are deleted
    // with it, so the raw pointers are not freed by hand.
    m_view = std::make_unique<QWidget>();
    m_view->setObjectName(QStringLiteral("credentialProviderView"));
    auto* layout = new QVBoxLayout(m_view.get());
    layout->setContentsMargins(0, 0, 0, 0);
    m_agentViewController = new FetchlingViewController(m_view.get());
    m_agentViewController->setAgentDelegate(this);
    layout->addWidget(m_agentViewController);
    FetchlingStatistics::enableIfOptedIn();
}

// A controller destroyed before its request ended must still give back its requestBegan. Otherwise
// the open count would stay above zero and a due auto-lock would wait for a request that no longer
// exists.
CredentialProviderViewController::~CredentialProviderViewController()
{
    if (m_countsAsOpen)
        FetchlingAutoLock::shared().requestEnded();
}

// The caller borrows the widget; m_view keeps the ownership, so the pointer is valid only as long
// as this controller.
QWidget* CredentialProviderViewController::view()
{
    return m_view.get();
}

void CredentialProviderViewController::_showScreens()
{
    // The flag stands for exactly one requestBegan, so this runs once per request; _ended or the
    // destructor gives it back.
    m_countsAsOpen = true;
    FetchlingAutoLock::shared().requestBegan();
    // The unlock screen appears once the host has shown the window.
    QPointer<FetchlingViewController> screens(m_agentViewController);
    // The controller may be gone by the time the block runs, hence the QPointer instead of a
    // captured this.
    Dispatch::main([screens] {
        if (screens)
            screens->viewDidAppear();
    });
}

// Passes on only the identifier string of each service, in the host's order. The mode and the
// identifiers are set before _showScreens, so that the screens have both when they appear.
void CredentialProviderViewController::prepareCredentialList(
    const QList<CredentialServiceIdentifier>& services)
{
    QStringList identifiers;
    for (const CredentialServiceIdentifier& service : services)
        identifiers.append(service.identifier);
    m_agentViewController->setActivityMode(FetchlingViewController::FetchlingActivityModeCredentialList);
    m_agentViewController->setServiceIdentifiers(identifiers);
    _showScreens();
}

void CredentialProviderViewController::prepareInterfaceToProvideCredential(
    const PasswordCredentialIdentity& identity)
{
    m_agentViewController->setActivityMode(FetchlingViewController::FetchlingActivityModeCredentialIdentity);
    m_agentViewController->setRecordIdentifier(identity.recordIdentifier);
    FetchlingStatistics::post(FetchlingStatistics::QuickTypeRequest);
    _showScreens();
}

// Answers without any screen. Each refusal sets m_ended itself and skips _ended, because
// _showScreens never ran and there is no open count to give back. The error code tells the cases
// apart: a locked vault needs the user, an exception while reading is a failure, and an empty
// result means the record was not found.
void CredentialProviderViewController::provideCredentialWithoutUserInteraction(
    const PasswordCredentialIdentity& identity)
{
    QVCredentialFetcher& fetcher = QVCredentialFetcher::sharedFetcher();
    if (!fetcher.agentCipherManager().isDatabaseUnlocked()) {
        m_ended = true;
        m_context.cancelRequestWithError(ExtensionErrorCode::UserInteractionRequired);
        return;
    }
    std::optional<QVFetchedCredential> credential;
    try {
        credential = fetcher.credentialForRecordIdentifier(identity.recordIdentifier);
    } catch (const std::exception& e) {
        QVLog(QStringLiteral("Fetchling: unable to read the requested credential: %1")
                  .arg(QString::fromUtf8(e.what())));
        m_ended = true;
        m_context.cancelRequestWithError(ExtensionErrorCode::Failed);
        return;
    }
    if (!credential) {
        m_ended = true;
        m_context.cancelRequestWithError(ExtensionErrorCode::CredentialIdentityNotFound);
        return;
    }
    // Nothing can be asked here: the credential goes out without the two-step question.
    completeRequestWithCredential(*credential, true);
}

void CredentialProviderViewController::prepareInterfaceForExtensionConfiguration()
{
    m_agentViewController->setActivityMode(FetchlingViewController::FetchlingActivityModeConfiguration);
    _showScreens();
}

// Also runs after a request that ended normally; m_ended then keeps the closing window from
// cancelling what was already answered.
void CredentialProviderViewController::viewWillDisappear()
{
    FetchlingStatistics::flush();
    m_agentViewController->viewWillDisappear();
    // The user closed the window: the request ends as cancelled, and the vault's countdown starts.
    if (!m_ended)
        cancelRequest();
}

void CredentialProviderViewController::completeRequestWithCredential(const QVFetchedCredential& credential,
                                                                     bool alreadyPresentedPrompt)
{
    if (m_ended)
        return;
    // A missing value and an empty one count the same. No user and an empty password cancel the
    // request, while user "ann" without a password goes on with an empty password.
    const bool noUser = !credential.user || credential.user->isEmpty();
    const bool noPassword = !credential.password || credential.password->isEmpty();
    if (noUser && noPassword) {
        cancelRequest();
        return;
    }
    // Restarted before the completion step, which may still wait for an answer or the countdown.
    // With a time of 0 the timer can fire during that wait; for a request with screens the
    // auto-lock then only notes that it is due and closes the vault in _ended.
    _resetTimer();
    QVFetchedCredential complete = credential;
    complete.user = credential.user.value_or(QString());
    complete.password = credential.password.value_or(QString());
    _completeRequestWithCredential(complete, alreadyPresentedPrompt);
}

void CredentialProviderViewController::_completeRequestWithCredential(const QVFetchedCredential& credential,
                                                                      bool alreadyPresentedPrompt)
{
    // Created at the first credential and kept as a member, because its question and countdown go
    // on after this call returns. The cast is made here because Host is a private base, and
    // make_unique could not do the conversion itself.
    if (!m_credentialCompletion)
        m_credentialCompletion = std::make_unique<FetchlingCredentialCompletion>(
            static_cast<FetchlingCredentialCompletion::Host&>(*this), FetchlingDefaults::standard());
    m_credentialCompletion->completeRequestWithCredential(credential, alreadyPresentedPrompt);
}

void CredentialProviderViewController::finishExtensionRequestWithCredential(
    const QVFetchedCredential& credential)
{
    _finishExtensionRequestWithCredential(credential);
}

QWidget* CredentialProviderViewController::promptWindow()
{
    // A request without interface has no window to ask in.
    return m_view && m_view->isVisible() ? m_view->window() : nullptr;
}

void CredentialProviderViewController::_finishExtensionRequestWithCredential(
    const QVFetchedCredential& credential)
{
    // The countdown can run out after the user closed the window, when cancelRequest has already
    // answered; the late credential is then dropped.
    if (m_ended)
        return;
    // Set before the context is called, so that a viewWillDisappear arriving during that call does
    // not cancel the request.
    m_ended = true;
    FetchlingStatistics::post(FetchlingStatistics::CredentialDelivered);
    m_context.completeRequestWithSelectedCredential(
        {credential.user.value_or(QString()), credential.password.value_or(QString())});
    _ended();
}

void CredentialProviderViewController::cancelRequest()
{
    if (m_ended)
        return;
    m_ended = true;
    // Restarting first is fine even with a time of 0: the timer fires from the event loop, after
    // _ended below has lowered the open count.
    _resetTimer();
    m_context.cancelRequestWithError(ExtensionErrorCode::UserCanceled);
    _ended();
}

void CredentialProviderViewController::configurationComplete()
{
    if (m_ended)
        return;
    m_ended = true;
    FetchlingStatistics::post(FetchlingStatistics::ConfigurationCompleted);
    m_context.completeExtensionConfigurationRequest();
    _ended();
}

void CredentialProviderViewController::configurationError()
{
    if (m_ended)
        return;
    m_ended = true;
    m_context.cancelRequestWithError(ExtensionErrorCode::Failed);
    _ended();
}

// The host gets the same answer as for a finished configuration; only the ConfigurationCompleted
// statistic is left out.
void CredentialProviderViewController::configureAutoFillLater()
{
    if (m_ended)
        return;
    m_ended = true;
    m_context.completeExtensionConfigurationRequest();
    _ended();
}

// Clearing the flag makes a second call, or the destructor after it, do nothing, so one request
// never lowers the shared count twice.
void CredentialProviderViewController::_ended()
{
    if (m_countsAsOpen) {
        m_countsAsOpen = false;
        FetchlingAutoLock::shared().requestEnded();
    }
}

// Returns 0 for a locked vault, a missing setting and a failed read alike. In reset, 0 means
// closing at the next turn of the event loop, so an unreadable setting locks early rather than
// leaving the vault open.
unsigned CredentialProviderViewController::getAutoLockTimerDuration()
{
    VeilDBManager& manager = QVAgentCipherManager::sharedManager().cipherManager();
    if (!manager.isDatabaseUnlocked())
        return 0;
    try {
        return FetchlingAutoLock::storedDuration(manager);
    } catch (const std::exception& e) {
        QVLog(QStringLiteral("Fetchling: unable to read the auto-lock time: %1")
                  .arg(QString::fromUtf8(e.what())));
        return 0;
    }
}

// Only stores the value; a timer already running keeps its old time until the next _resetTimer
// reads the new one.
void CredentialProviderViewController::setAutoLockTimerDuration(unsigned seconds)
{
    VeilDBManager& manager = QVAgentCipherManager::sharedManager().cipherManager();
    try {
        FetchlingAutoLock::storeDuration(manager, seconds);
    } catch (const std::exception& e) {
        // The earlier value stays in force; the menu shows it when it opens again.
        QVLog(QStringLiteral("Fetchling: unable to store the auto-lock time: %1")
                  .arg(QString::fromUtf8(e.what())));
    }
}

void CredentialProviderViewController::_resetTimer()
{
    FetchlingAutoLock::shared().reset(getAutoLockTimerDuration());
}

} // namespace rr
