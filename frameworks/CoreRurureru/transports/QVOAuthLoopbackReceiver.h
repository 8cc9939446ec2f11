#pragma once

#include <QObject>
#include <QString>
#include <QUrl>

class QTcpServer;

namespace rr {

// Receives one sign-in redirect from the browser on 127.0.0.1, on a port of the system's
// choosing, and tells the browser it may close. Lives on the thread that made it.
class QVOAuthLoopbackReceiver : public QObject {
    Q_OBJECT
  public:
    // The longest a request line and its headers may be.
    static constexpr qsizetype kMaximumRequestBytes = 16 * 1024;

    explicit QVOAuthLoopbackReceiver(QObject* parent = nullptr);
    ~QVOAuthLoopbackReceiver() override;

    bool listen();
    // "http://127.0.0.1:<port>/": the redirect address the request names.
    QString redirectURI() const;
    void close();

  signals:
    // The redirect as the browser asked for it; emitted once.
    void redirectReceived(const QUrl& url);

  private:
    void accept();

    QTcpServer* m_server = nullptr;
    bool m_answered = false;
};

} // namespace rr
