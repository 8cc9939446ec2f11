/*
 * Declares the controller that stands between the extension host, the autofill screens and the
 * credential completion step. The host calls the prepare and provide methods, the screens answer
 * through FetchlingDelegate, and the completion step returns the credential through the privately
 * inherited Host.
 */
#pragma once

#include "autofill/FetchlingCredentialCompletion.h"
#include "autofill/FetchlingDelegate.h"
#include "platform/linux/CredentialProviderExtension.h"

#include <QPointer>
#include <QWidget>
#include <memory>

namespace rr {

class FetchlingViewController;

// One request's principal controller: receives the host's entry point, shows the extension's
// screens and ends the request exactly once.
class CredentialProviderViewController : public CredentialProviderViewControllerBase,
                                         public FetchlingDelegate,
                                         private FetchlingCredentialCompletion::Host {
  public:
    explicit CredentialProviderViewController(ExtensionContext& context);
    ~CredentialProviderViewController() override;

    QWidget* view() override;
    void prepareCredentialList(const QList<CredentialServiceIdentifier>& services) override;
    void prepareInterfaceToProvideCredential(const PasswordCredentialIdentity& identity) override;
    void provideCredentialWithoutUserInteraction(const PasswordCredentialIdentity& identity) override;
    void prepareInterfaceForExtensionConfiguration() override;
    void viewWillDisappear() override;

    // FetchlingDelegate
    using FetchlingDelegate::completeRequestWithCredential;
    // With alreadyPresentedPrompt set, an undecided copy setting stays undecided and the two-step
    // code is not copied.
    void completeRequestWithCredential(const QVFetchedCredential& credential,
                                       bool alreadyPresentedPrompt) override;
    void cancelRequest() override;
    void configurationComplete() override;
    void configurationError() override;
    void configureAutoFillLater() override;
    unsigned getAutoLockTimerDuration() override;
    void setAutoLockTimerDuration(unsigned seconds) override;

    FetchlingViewController* agentViewController() const { return m_agentViewController; }
    bool hasEnded() const { return m_ended; }

  private:
    // The two-step code decision comes here, before the credential goes out.
    void _completeRequestWithCredential(const QVFetchedCredential& credential, bool alreadyPresentedPrompt);
    // The point where a credential leaves for the host; does nothing once the request has ended.
    void _finishExtensionRequestWithCredential(const QVFetchedCredential& credential);
    // FetchlingCredentialCompletion::Host
    void finishExtensionRequestWithCredential(const QVFetchedCredential& credential) override;
    QWidget* promptWindow() override;
    void _resetTimer();
    void _showScreens();
    void _ended();

    // Held by reference, so the context must outlive this controller.
    ExtensionContext& m_context;
    std::unique_ptr<QWidget> m_view;
    // A child of m_view, which deletes it.
    FetchlingViewController* m_agentViewController = nullptr;
    // Null until the first credential is completed. Declared after m_view and therefore destroyed
    // before it, so an open question or countdown is dropped while the widgets still exist.
    std::unique_ptr<FetchlingCredentialCompletion> m_credentialCompletion;
    // Goes from false to true once and is never reset; a new request needs a new controller.
    bool m_ended = false;
    // True between requestBegan and the matching requestEnded.
    bool m_countsAsOpen = false;
};

} // namespace rr
