#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QTcpServer>
#include <QUrl>

namespace rr::test {

// A one-answer-at-a-time HTTP server on 127.0.0.1 for the web services' tests: it keeps every
// request's raw bytes and answers each with the scripted status, headers and body.
class LoopbackHTTPServer : public QTcpServer {
  public:
    struct Answer {
        int status = 200;
        QByteArray body;
        QList<QPair<QByteArray, QByteArray>> headers;
    };

    LoopbackHTTPServer();
    QUrl url(const QString& path = QStringLiteral("/")) const;
    void setAnswer(Answer answer) { m_answer = std::move(answer); }
    // The answer for one request target ("/feed.xml"); other targets get the general answer.
    void setAnswer(const QByteArray& path, Answer answer) { m_answers.insert(path, std::move(answer)); }

    // Raw request bytes (request line, headers and body), one per request received.
    const QList<QByteArray>& requests() const { return m_requests; }
    // The request target of each request ("/range/ABCDE").
    QList<QByteArray> paths() const;

  private:
    void answer(QTcpSocket* socket);
    Answer m_answer;
    QHash<QByteArray, Answer> m_answers;
    QList<QByteArray> m_requests;
};

} // namespace rr::test
