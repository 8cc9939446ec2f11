/*
 * Puts AutoFill requests to a loaded extension and blocks in a local event loop until there is an
 * answer. request() picks the attempts a request kind needs; each goes through run(), which makes
 * a fresh controller, calls one entry point on it and waits. The extension answers through
 * HostContext, where the first ending wins and wakes the loop. Closing the HostWindow or running
 * out of time supplies an ending when the extension gave none.
 */
#include "platform/linux/CredentialProviderHost.h"

#include "platform/linux/CredentialIdentityStore.h"

#include "platform/foundation/Localization.h"
#include "platform/foundation/Log.h"

#include <QCloseEvent>
#include <QEventLoop>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

namespace rr {

namespace {

// Lives on the stack of run(), so the extension must not use the reference once its controller is
// gone. Details are stored only after takeEnding has accepted the ending, so a late call changes
// nothing but the counter.
class HostContext final : public ExtensionContext {
  public:
    HostContext(QEventLoop& loop, int& ignoredEndings) : m_loop(loop), m_ignoredEndings(ignoredEndings) {}
    void completeRequestWithSelectedCredential(const PasswordCredential& credential) override
    {
        if (takeEnding(CredentialProviderHost::Answer::Ending::Credential))
            answer.credential = credential;
    }
    void cancelRequestWithError(ExtensionErrorCode code) override
    {
        if (takeEnding(CredentialProviderHost::Answer::Ending::Cancel))
            answer.error = code;
    }
    void completeExtensionConfigurationRequest() override
    {
        takeEnding(CredentialProviderHost::Answer::Ending::Configured);
    }
    CredentialProviderHost::Answer answer;

  private:
    bool takeEnding(CredentialProviderHost::Answer::Ending ending)
    {
        if (answer.answered()) {
            ++m_ignoredEndings;
            QVLog(QStringLiteral("AutoFill: the extension answered a request that had already ended"));
            return false;
        }
        answer.ending = ending;
        // Deferred, so the extension's own call returns before the loop ends. An answer given
        // before the loop starts makes run() skip the loop, and this pending quit goes with it.
        QTimer::singleShot(0, &m_loop, &QEventLoop::quit);
        return true;
    }
    QEventLoop& m_loop;
    int& m_ignoredEndings;
};

// The system's AutoFill sheet: the extension's view with a margin, closed by the user at will.
class HostWindow final : public QWidget {
  public:
    explicit HostWindow(QWidget* view)
    {
        setObjectName(QStringLiteral("autoFillHostWindow"));
        setWindowTitle(L("AutoFill"));
        // run() owns the window through a unique_ptr, so closing may only hide it.
        setAttribute(Qt::WA_DeleteOnClose, false);
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(20, 20, 20, 20);
        layout->addWidget(view);
        resize(520, 460);
    }
    std::function<void()> closed;

  protected:
    void closeEvent(QCloseEvent* event) override
    {
        event->accept();
        if (closed)
            closed();
    }
};

} // namespace

CredentialProviderHost::CredentialProviderHost() = default;

CredentialProviderHost::~CredentialProviderHost() = default;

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

CredentialProviderHost::Answer CredentialProviderHost::request(const Request& request, int timeoutMs)
{
    switch (request.kind) {
    case Request::Kind::CredentialList:
        return run(request, true, timeoutMs);
    case Request::Kind::Configuration: {
        // The user switched the extension on: from now on the identity store takes what it offers.
        Error error;
        // Comes before the extension is asked, since a disabled store refuses identities saved
        // while configuring. A failure is only logged and the request goes on.
        if (!CredentialIdentityStore().setEnabled(true, &error))
            QVLog(QStringLiteral("The credential identity store could not be enabled: %1")
                      .arg(error.fullText()));
        return run(request, true, timeoutMs);
    }
    case Request::Kind::IdentityWithoutInterface:
        return run(request, false, kSilentTimeoutMs);
    case Request::Kind::Identity: {
        // As the system does: silently first, and with the extension's screens only when it asks.
        Answer silent = run(request, false, kSilentTimeoutMs);
        // Only code 100 leads to the second attempt, which gets a new controller. A credential,
        // code 101 or a silent timeout (code 0) is returned as it is.
        if (silent.ending != Answer::Ending::Cancel ||
            silent.error != ExtensionErrorCode::UserInteractionRequired)
            return silent;
        return run(request, true, timeoutMs);
    }
    }
    return {};
}

CredentialProviderHost::Answer CredentialProviderHost::run(const Request& request, bool withInterface,
                                                           int timeoutMs)
{
    QEventLoop loop;
    HostContext context(loop, m_ignoredEndings);
    if (!m_extension)
        return context.answer;
    auto controller = m_extension->makeViewController(context);
    if (!controller)
        return context.answer;

    std::unique_ptr<HostWindow> window;
    bool disappeared = false;
    // The extension hears of the closing first and may still answer in viewWillDisappear; only if
    // it does not is UserCanceled filled in.
    auto disappear = [&] {
        if (disappeared)
            return;
        disappeared = true;
        controller->viewWillDisappear();
        // The user dismissed the sheet: the request ends here whatever the extension did.
        if (!context.answer.answered())
            context.cancelRequestWithError(ExtensionErrorCode::UserCanceled);
    };
    if (withInterface) {
        window = std::make_unique<HostWindow>(controller->view());
        window->closed = disappear;
        m_window = window.get();
    }
    QTimer timeout;
    timeout.setSingleShot(true);
    // With a window, running out of time takes the same path as the user closing it, so the answer
    // is UserCanceled unless the extension gives its own. Failed is for the silent attempt.
    QObject::connect(&timeout, &QTimer::timeout, &loop, [&] {
        if (window) {
            window->close();
            return;
        }
        if (!context.answer.answered())
            context.cancelRequestWithError(ExtensionErrorCode::Failed);
    });
    if (timeoutMs > 0)
        timeout.start(timeoutMs);

    using Kind = Request::Kind;
    if (request.kind == Kind::CredentialList)
        controller->prepareCredentialList(request.services);
    else if (request.kind == Kind::Configuration)
        controller->prepareInterfaceForExtensionConfiguration();
    else if (withInterface)
        controller->prepareInterfaceToProvideCredential(request.identity);
    else
        controller->provideCredentialWithoutUserInteraction(request.identity);

    // An entry point may answer before it returns; then no window is shown and no loop is entered.
    if (window && !context.answer.answered()) {
        window->show();
        window->raise();
        window->activateWindow();
    }
    if (!context.answer.answered())
        loop.exec();
    timeout.stop();
    if (window) {
        window->closed = nullptr;
        window->hide();
    }
    // A closed window has already reported this, so the controller hears it once per request with
    // an interface, even if the window was never shown.
    if (!disappeared && withInterface)
        controller->viewWillDisappear();
    // The controller goes first: the window holds its view.
    if (window)
        controller->view()->setParent(nullptr);
    // The layout made the view a child of the window, which would delete it a second time on its
    // own destruction; detached, it belongs to the controller alone.
    controller.reset();
    m_window = nullptr;
    return context.answer;
}

} // namespace rr
