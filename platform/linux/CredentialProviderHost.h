#pragma once

#include "platform/linux/CredentialProviderRequest.h"

#include <QPluginLoader>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <memory>
#include <optional>

namespace rr {

// Plays the system's AutoFill: loads an extension plug-in once, hands it one request at a time,
// shows the request's screens in a window of its own and makes sure every request gets exactly
// one answer, also when the user closes that window.
class CredentialProviderHost {
  public:
    using Request = CredentialProviderRequest;
    using Answer = CredentialProviderAnswer;

    static constexpr int kSilentTimeoutMs = 30000;

    CredentialProviderHost();
    ~CredentialProviderHost();

    // Loads the plug-in; on failure returns false with a readable reason.
    bool load(const QString& pluginPath, QString* reason);
    // An extension linked in (tests); not owned.
    void setExtension(CredentialProviderExtension* extension) { m_extension = extension; }

    // Runs the event loop until the request has its answer. A request with an interface waits for
    // the user as long as needed (timeoutMs 0), or closes its window after timeoutMs; one without
    // gets kSilentTimeoutMs and then fails (code 0).
    Answer request(const Request& request, int timeoutMs = 0);

    // The window of the request being shown, none between requests.
    QWidget* window() const { return m_window; }
    // Answers an extension gave after its request had already ended: always 0 for a sound one.
    int ignoredEndings() const { return m_ignoredEndings; }

  private:
    Answer run(const Request& request, bool withInterface, int timeoutMs);

    QPluginLoader m_loader;
    CredentialProviderExtension* m_extension = nullptr;
    QPointer<QWidget> m_window;
    int m_ignoredEndings = 0;
};

} // namespace rr
