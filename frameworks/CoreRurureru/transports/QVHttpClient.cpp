/*
 * Turns Qt's asynchronous networking into one blocking call. QVHttpClient::send checks the
 * address, shares an Exchange with the worker thread, queues Worker::start there and sleeps until
 * the finished handler has left a response or an error. Managers and replies are used on the
 * worker thread only, so a cancel is posted there as an abort instead of being carried out by the
 * cancelling thread. Answer, timeout, size limit and cancel all end in that one handler, which
 * wakes the caller.
 */
#include "frameworks/CoreRurureru/transports/QVHttpClient.h"

#include "platform/foundation/Localization.h"

#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QThread>
#include <QTimer>
#include <condition_variable>
#include <memory>

namespace rr {

namespace {

// Held by shared_ptr on both sides, because an abort queued by a late cancel may run after send
// has returned. The mutex guards the fields while the request is under way.
struct Exchange {
    std::mutex mutex;
    std::condition_variable done;
    bool finished = false;
    bool cancelled = false;
    std::optional<QVHttpClient::Response> response;
    Error error;
    // Becomes null once the reply is deleted, so a late abort finds nothing to act on.
    QPointer<QNetworkReply> reply;
};

Error httpError(int code, const QString& reason)
{
    return Error(QVHttpClient::ErrorDomain, code, L("The server could not be reached"), reason);
}

// Host names other than localhost are not resolved: QHostAddress parses literal addresses only, so
// any other name counts as remote.
bool isLoopback(const QString& host)
{
    return host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0 ||
           QHostAddress(host).isLoopback();
}

} // namespace

class QVHttpClient::Worker : public QObject {
  public:
    void start(const Request& request, const QString& caFile, const std::shared_ptr<Exchange>& exchange)
    {
        // One manager per set of authorities: a kept connection was checked against its own.
        QNetworkAccessManager*& network = m_networks[caFile];
        // Created here and not in a constructor, so that the manager belongs to the worker's
        // thread. The reference into the hash stores it for later requests with the same file.
        if (!network)
            network = new QNetworkAccessManager(this);
        QNetworkRequest networkRequest(request.url);
        // A redirect is an answer to look at, never followed to another address.
        networkRequest.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                                    QNetworkRequest::ManualRedirectPolicy);
        networkRequest.setTransferTimeout(request.timeoutMs);
        for (const auto& [name, value] : request.headers)
            networkRequest.setRawHeader(name, value);
        QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
        ssl.setPeerVerifyMode(QSslSocket::VerifyPeer);
        ssl.setProtocol(QSsl::TlsV1_2OrLater);
        if (!caFile.isEmpty()) {
            // The extra file adds to the system's authorities and does not replace them; a path
            // that matches nothing leaves the list as it was.
            QList<QSslCertificate> authorities = ssl.caCertificates();
            authorities += QSslCertificate::fromPath(caFile, QSsl::Pem);
            ssl.setCaCertificates(authorities);
        }
        networkRequest.setSslConfiguration(ssl);
        QNetworkReply* reply = network->sendCustomRequest(networkRequest, request.method, request.body);
        bool cancelled = false;
        {
            // A cancel that came before this point has already set its flag, so it is read while
            // the reply is published. It is acted on only after the handlers are connected, since
            // an abort before that would finish the reply with nobody to wake the caller.
            std::lock_guard lock(exchange->mutex);
            exchange->reply = reply;
            cancelled = exchange->cancelled;
        }
        const qint64 maxBytes = request.maxBytes;
        auto body = std::make_shared<QByteArray>();
        // Has to be set before abort(), because the finished handler runs within that call and
        // reads it.
        auto tooLarge = std::make_shared<bool>(false);
        connect(reply, &QNetworkReply::readyRead, reply, [reply, body, maxBytes, tooLarge] {
            // Checked before reading, so the excess is never copied: with a limit of 65536, 60000
            // bytes held and 8000 waiting make 68000 and end the transfer.
            if (body->size() + reply->bytesAvailable() > maxBytes) {
                *tooLarge = true;
                reply->abort();
                return;
            }
            body->append(reply->readAll());
        });
        connect(reply, &QNetworkReply::finished, reply, [reply, body, tooLarge, exchange] {
            reply->deleteLater();
            // Collects what came after the last readyRead; a reply closed by an abort can no
            // longer be read.
            if (!*tooLarge && reply->isOpen())
                body->append(reply->readAll());
            std::lock_guard lock(exchange->mutex);
            const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
            // The order matters. The size limit and a cancel both abort, which Qt reports as
            // OperationCanceledError, so their own flags are looked at before that error is taken
            // for a timeout. A cancel also wins over an answer that has just arrived.
            if (*tooLarge) {
                exchange->error = httpError(ErrorTooLarge, L("The server's answer is larger than expected"));
            } else if (exchange->cancelled) {
                exchange->error = httpError(ErrorCancelled, L("Cancelled"));
            } else if (reply->error() == QNetworkReply::OperationCanceledError ||
                       reply->error() == QNetworkReply::TimeoutError) {
                exchange->error = httpError(ErrorTimeout, L("The server did not answer in time"));
            } else if (!status.isValid()) {
                exchange->error = httpError(ErrorNetwork, reply->errorString());
            } else {
                // A status such as 404 sets reply->error() too, but it is still an answer, and the
                // caller judges it.
                Response response;
                response.status = status.toInt();
                response.body = std::move(*body);
                for (const auto& [name, value] : reply->rawHeaderPairs())
                    response.headers.insert(name.toLower(), value);
                exchange->response = std::move(response);
            }
            exchange->finished = true;
            exchange->done.notify_all();
        });
        // Aborting finishes the reply at once, which takes the exchange's lock.
        if (cancelled)
            reply->abort();
    }

  private:
    QHash<QString, QNetworkAccessManager*> m_networks;
};

QVHttpClient& QVHttpClient::shared()
{
    // Lives as long as the process: its thread may still serve a run during exit.
    static QVHttpClient* client = new QVHttpClient();
    return *client;
}

QVHttpClient::QVHttpClient() : m_thread(new QThread), m_worker(new Worker)
{
    m_thread->setObjectName(QStringLiteral("QVHttpClient"));
    // invokeMethod queues onto the thread its receiver lives in, so this move is what makes start
    // run on m_thread.
    m_worker->moveToThread(m_thread);
    m_thread->start();
}

void QVHttpClient::setCertificateAuthorityFile(const QString& path)
{
    std::lock_guard lock(m_mutex);
    m_caFile = path;
}

QString QVHttpClient::certificateAuthorityFile() const
{
    std::lock_guard lock(m_mutex);
    return m_caFile;
}

std::optional<QVHttpClient::Response> QVHttpClient::send(const Request& request, std::stop_token cancel,
                                                         Error* error)
{
    const bool https = request.url.scheme() == QLatin1String("https");
    const bool loopbackHttp = request.allowsLoopbackHttp && request.url.scheme() == QLatin1String("http") &&
                              isLoopback(request.url.host());
    if (!request.url.isValid() || !(https || loopbackHttp)) {
        if (error)
            *error = httpError(ErrorRefusedURL, L("Only https addresses are used"));
        return std::nullopt;
    }
    auto exchange = std::make_shared<Exchange>();
    // Settled here, so a later setCertificateAuthorityFile does not affect a request already
    // queued.
    const QString caFile = request.certificateAuthorityFile.value_or(certificateAuthorityFile());
    QMetaObject::invokeMethod(m_worker, [worker = m_worker, request, caFile, exchange] {
        worker->start(request, caFile, exchange);
    });
    {
        // If a stop was requested already, the callback runs inside this constructor. The
        // exchange's mutex must therefore not be held yet.
        std::stop_callback stop(cancel, [this, exchange] {
            std::lock_guard lock(exchange->mutex);
            exchange->cancelled = true;
            QMetaObject::invokeMethod(m_worker, [exchange] {
                QPointer<QNetworkReply> reply;
                {
                    std::lock_guard inner(exchange->mutex);
                    // Copied out so the lock is free before abort(), whose finished handler takes
                    // the same mutex on this thread.
                    reply = exchange->reply;
                }
                if (reply)
                    reply->abort();
            });
        });
        // Declared after stop and so released before it is destroyed. The destructor of stop waits
        // for a callback running on another thread, and that callback needs this mutex; the other
        // order could deadlock.
        std::unique_lock lock(exchange->mutex);
        exchange->done.wait(lock, [&] { return exchange->finished; });
    }
    if (!exchange->response && error)
        *error = exchange->error;
    return exchange->response;
}

} // namespace rr
