#pragma once

#include <QObject>
#include <QString>
#include <QUrl>

class QLocalServer;

namespace rr {

// The single-instance channel: the first process of a program listens on a socket in the
// runtime folder; a later start hands its URLs, files or quit request to it and exits.
class ExternalEvents : public QObject {
    Q_OBJECT
  public:
    struct Request {
        enum class Kind { Activate, OpenURL, OpenFile, Quit };
        Kind kind = Kind::Activate;
        QString value;
    };

    explicit ExternalEvents(QString channelName, QObject* parent = nullptr);
    ~ExternalEvents() override;

    // Becomes the primary process when no other one answers on the channel (a stale socket
    // is replaced). Returns false when another process is already primary.
    bool listen();
    // Hands requests to the primary process; false when none answers.
    bool sendToPrimary(const QList<Request>& requests, int timeoutMs = 3000) const;
    QString socketPath() const;

    // Emits the requests as if a second start had handed them over (the primary's own arguments).
    void deliver(const QList<Request>& requests);

    // Maps a command line (rurureru:// URLs, the cloud's https sign-in links and file paths) to
    // requests; Activate when empty.
    static QList<Request> requestsFromArguments(const QStringList& arguments);

  signals:
    void urlReceived(const QUrl& url);
    void fileOpenRequested(const QString& path);
    void activateRequested();
    void quitRequested();

  private:
    void acceptConnection();
    void dispatch(const QByteArray& line);

    QString m_channelName;
    QLocalServer* m_server = nullptr;
};

} // namespace rr
