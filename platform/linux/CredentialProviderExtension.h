#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QtPlugin>
#include <functional>

namespace rr {

// What the system's AutoFill hands an extension: the services a password field belongs to.
struct CredentialServiceIdentifier {
    enum class Type { Domain, URL };
    QString identifier;
    Type type = Type::URL;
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

// Where an extension sends its answer: exactly one of the two calls, once.
class ExtensionContext {
  public:
    virtual ~ExtensionContext() = default;
    virtual void completeRequestWithSelectedCredential(const PasswordCredential& credential) = 0;
    virtual void cancelRequestWithError(ExtensionErrorCode code) = 0;
};

// The plug-in interface a credential-provider extension implements.
class CredentialProviderExtension {
  public:
    virtual ~CredentialProviderExtension() = default;
    virtual void prepareCredentialList(const QList<CredentialServiceIdentifier>& services,
                                       ExtensionContext& context) = 0;
};

} // namespace rr

#define RurureruCredentialProviderExtension_iid "org.rurureru.CredentialProviderExtension/1.0"
Q_DECLARE_INTERFACE(rr::CredentialProviderExtension, RurureruCredentialProviderExtension_iid)
