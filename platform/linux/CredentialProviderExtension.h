#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QtPlugin>
#include <functional>
#include <memory>

class QWidget;

namespace rr {

// What the system's AutoFill hands an extension: the services a password field belongs to.
struct CredentialServiceIdentifier {
    enum class Type { Domain, URL };
    QString identifier;
    Type type = Type::URL;
};

// A credential the identity store offered in the QuickType bar: the extension finds it again by
// its record identifier.
struct PasswordCredentialIdentity {
    CredentialServiceIdentifier serviceIdentifier;
    QString user;
    QString recordIdentifier;
};

struct PasswordCredential {
    QString user;
    QString password;
};

// Error codes of a cancelled request, as the system defines them.
enum class ExtensionErrorCode {
    Failed = 0,
    UserCanceled = 1,
    UserInteractionRequired = 100,
    CredentialIdentityNotFound = 101,
};

// Where an extension sends its answer: exactly one of the three calls, once.
class ExtensionContext {
  public:
    virtual ~ExtensionContext() = default;
    virtual void completeRequestWithSelectedCredential(const PasswordCredential& credential) = 0;
    virtual void cancelRequestWithError(ExtensionErrorCode code) = 0;
    virtual void completeExtensionConfigurationRequest() = 0;
};

// One request's controller, made by the extension for each request the host hands it. The host
// calls exactly one entry point, shows view() for the requests with an interface and destroys
// the controller once the request has ended.
class CredentialProviderViewControllerBase {
  public:
    virtual ~CredentialProviderViewControllerBase() = default;
    // The screens of the request; owned by the controller.
    virtual QWidget* view() = 0;
    virtual void prepareCredentialList(const QList<CredentialServiceIdentifier>& services) = 0;
    virtual void prepareInterfaceToProvideCredential(const PasswordCredentialIdentity& identity) = 0;
    virtual void provideCredentialWithoutUserInteraction(const PasswordCredentialIdentity& identity) = 0;
    virtual void prepareInterfaceForExtensionConfiguration() = 0;
    // The view is going away: the user closed its window, or the request has ended.
    virtual void viewWillDisappear() = 0;
};

// The plug-in interface a credential-provider extension implements. The plug-in stays loaded
// for the host's lifetime, as a reused extension process does.
class CredentialProviderExtension {
  public:
    virtual ~CredentialProviderExtension() = default;
    virtual std::unique_ptr<CredentialProviderViewControllerBase>
    makeViewController(ExtensionContext& context) = 0;
};

} // namespace rr

#define RurureruCredentialProviderExtension_iid "org.rurureru.CredentialProviderExtension/2.0"
Q_DECLARE_INTERFACE(rr::CredentialProviderExtension, RurureruCredentialProviderExtension_iid)
