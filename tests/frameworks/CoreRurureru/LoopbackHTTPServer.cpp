/*
 * Answers HTTP requests on the local machine with scripted responses and keeps the raw bytes for
 * the tests. Data is gathered per connection until the headers are complete, then stored, answered
 * and the connection closed.
 */
#include "tests/frameworks/CoreRurureru/LoopbackHTTPServer.h"

#include <QTcpSocket>

namespace rr::test {

LoopbackHTTPServer::LoopbackHTTPServer()
{
    // Port 0 lets the system pick a free one, which url() reads back.
    listen(QHostAddress::LocalHost, 0);
    connect(this, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket* socket = nextPendingConnection()) {
            // A request may arrive in pieces, so each connection gets its own buffer.
            auto buffer = std::make_shared<QByteArray>();
            connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer] {
                buffer->append(socket->readAll());
                if (!buffer->contains("\r\n\r\n"))
                    return;
                m_requests.append(*buffer);
                buffer->clear();
                // The request must be stored first, because answer() finds the target through the
                // last one.
                answer(socket);
            });
            connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        }
    });
}

QUrl LoopbackHTTPServer::url(const QString& path) const
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(serverPort()).arg(path));
}

QList<QByteArray> LoopbackHTTPServer::paths() const
{
    QList<QByteArray> result;
    for (const QByteArray& request : m_requests)
        result.append(request.split(' ').value(1));
    return result;
}

void LoopbackHTTPServer::answer(QTcpSocket* socket)
{
    const Answer& scripted =
        m_answers.contains(paths().constLast()) ? m_answers[paths().constLast()] : m_answer;
    QByteArray response = "HTTP/1.1 " + QByteArray::number(scripted.status) + " Scripted\r\n";
    response += "Content-Length: " + QByteArray::number(scripted.body.size()) + "\r\n";
    for (const auto& [name, value] : scripted.headers)
        response += name + ": " + value + "\r\n";
    response += "Connection: close\r\n\r\n" + scripted.body;
    socket->write(response);
    // Closes only after the pending bytes are written.
    socket->disconnectFromHost();
}

} // namespace rr::test
