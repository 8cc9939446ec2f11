#include "platform/linux/CredentialProviderHost.h"

#include <QEventLoop>
#include <QTimer>

namespace rr {

namespace {
class HostContext final : public ExtensionContext {
  public:
    explicit HostContext(QEventLoop& loop) : m_loop(loop) {}
    void completeRequestWithSelectedCredential(const PasswordCredential& credential) override
    {
        if (answer.answered)
            return;
        answer.credential = credential;
        finish();
    }
    void cancelRequestWithError(ExtensionErrorCode code) override
    {
        if (answer.answered)
            return;
        answer.error = code;
        finish();
    }
    CredentialProviderHost::Answer answer;

  private:
    void finish()
    {
        answer.answered = true;
        QTimer::singleShot(0, &m_loop, &QEventLoop::quit);
    }
    QEventLoop& m_loop;
};
} // namespace

bool CredentialProviderHost::load(const QString& pluginPath, QString* reason)
{
    m_loader.setFileName(pluginPath);
    QObject* instance = m_loader.instance();
    m_extension = instance ? qobject_cast<CredentialProviderExtension*>(instance) : nullptr;
    if (!m_extension && reason)
        *reason =
            instance ? QStringLiteral("the plug-in is not a credential provider") : m_loader.errorString();
    return m_extension != nullptr;
}

CredentialProviderHost::Answer
CredentialProviderHost::request(const QList<CredentialServiceIdentifier>& services, int timeoutMs)
{
    QEventLoop loop;
    HostContext context(loop);
    if (!m_extension)
        return context.answer;
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    m_extension->prepareCredentialList(services, context);
    if (!context.answer.answered)
        loop.exec();
    return context.answer;
}

} // namespace rr
