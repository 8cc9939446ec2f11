/*
 * Runs a small HTTP server on the loopback address that waits for one sign-in redirect. listen()
 * must succeed before redirectURI() has an address to give; the first GET whose target begins with
 * "/?" is then turned into a URL and signalled. Each socket gathers its own bytes until the
 * headers end, so several connections can be open at once. Other complete requests get a 404 and
 * leave the server listening, so a browser asking for an icon does not use up the sign-in.
 */
#include "frameworks/CoreRurureru/transports/QVOAuthLoopbackReceiver.h"

#include "platform/foundation/Localization.h"

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

namespace rr {

namespace {
constexpr int kRequestTimeoutMs = 10000;
}

QVOAuthLoopbackReceiver::QVOAuthLoopbackReceiver(QObject* parent) : QObject(parent) {}

QVOAuthLoopbackReceiver::~QVOAuthLoopbackReceiver() = default;

bool QVOAuthLoopbackReceiver::listen()
{
    // A repeated call makes no second server. After close() it returns false, because the old
    // server is kept but no longer listens.
    if (m_server)
        return m_server->isListening();
    m_server = new QTcpServer(this);
    connect(m_server, &QTcpServer::newConnection, this, &QVOAuthLoopbackReceiver::accept);
    return m_server->listen(QHostAddress::LocalHost, 0);
}

QString QVOAuthLoopbackReceiver::redirectURI() const
{
    if (!m_server || !m_server->isListening())
        return {};
    return QStringLiteral("http://127.0.0.1:%1/").arg(m_server->serverPort());
}

void QVOAuthLoopbackReceiver::close()
{
    if (m_server)
        m_server->close();
}

void QVOAuthLoopbackReceiver::accept()
{
    while (QTcpSocket* socket = m_server->nextPendingConnection()) {
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        QTimer::singleShot(kRequestTimeoutMs, socket, [socket] { socket->abort(); });
        connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
            // A request may arrive in pieces, so the bytes so far are kept as a property of the
            // socket and go away with it.
            QByteArray received = socket->property("received").toByteArray() + socket->readAll();
            if (received.size() > kMaximumRequestBytes) {
                socket->abort();
                return;
            }
            socket->setProperty("received", received);
            if (!received.contains("\r\n\r\n"))
                return;
            const QList<QByteArray> requestLine = received.left(received.indexOf("\r\n")).split(' ');
            const bool redirect = requestLine.size() == 3 && requestLine[0] == "GET" &&
                                  requestLine[1].startsWith("/?") && !m_answered;
            QByteArray page;
            if (redirect) {
                page = L("Rurureru received the sign-in. You may close this window.").toUtf8();
                socket->write("HTTP/1.1 200 OK\r\n");
            } else {
                page = "Not found";
                socket->write("HTTP/1.1 404 Not Found\r\n");
            }
            socket->write("Content-Type: text/plain; charset=utf-8\r\nConnection: close\r\nContent-Length: " +
                          QByteArray::number(page.size()) + "\r\n\r\n" + page);
            socket->disconnectFromHost();
            if (!redirect)
                return;
            m_answered = true;
            const QUrl url(redirectURI() + QString::fromLatin1(requestLine[1].mid(1)));
            close();
            emit redirectReceived(url);
        });
    }
}

} // namespace rr
