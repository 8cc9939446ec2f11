#pragma once

#include "platform/linux/CredentialProviderExtension.h"

#include <QPluginLoader>
#include <QString>
#include <memory>
#include <optional>

namespace rr {

// Plays the system's AutoFill: loads an extension plug-in and hands it one request.
class CredentialProviderHost {
  public:
    struct Answer {
        std::optional<PasswordCredential> credential;
        ExtensionErrorCode error = ExtensionErrorCode::Failed;
        bool answered = false;
    };

    // Loads the plug-in; on failure returns false with a readable reason.
    bool load(const QString& pluginPath, QString* reason);
    // Hands the request and runs the event loop until the extension answers or the timeout passes.
    Answer request(const QList<CredentialServiceIdentifier>& services, int timeoutMs = 30000);

  private:
    QPluginLoader m_loader;
    CredentialProviderExtension* m_extension = nullptr;
};

} // namespace rr
