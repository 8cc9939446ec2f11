#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>

#include <optional>

class QLocalSocket;
class QSocketNotifier;

namespace rr {

class Error;

// The single-instance channel: the first process of a program holds a lock file in the runtime
// folder and listens on a socket beside it; a later start hands its URLs, files or quit request
// to it and exits. The primary answers every request line with "ok" or "refused", so a second
// start can tell a hand-over from a socket nobody serves.
class ExternalEvents : public QObject {
    Q_OBJECT
  public:
    struct Request {
        enum class Kind { Activate, OpenURL, OpenFile, Quit };
        Kind kind = Kind::Activate;
        QString value;
        bool operator==(const Request&) const = default;
    };
    enum class ListenOutcome { Listening, AnotherIsPrimary, Failed };

    // The longest URL or file name handed over, in UTF-8 bytes.
    static constexpr qsizetype kMaximumValueBytes = 64 * 1024;
    // Connections served at once; a further one closes the oldest.
    static constexpr int kMaximumClients = 64;

    explicit ExternalEvents(QString channelName, QObject* parent = nullptr);
    ~ExternalEvents() override;

    // Becomes the primary process unless another one holds the channel's lock (then
    // AnotherIsPrimary). Failed, with the reason in error, when the runtime folder is not this
    // user's own or the socket cannot be made: that is no reason to hand anything over.
    ListenOutcome listen(Error* error = nullptr);
    bool isListening() const { return m_listener >= 0; }
    // Hands the requests to the primary process and waits until it took them; false, with the
    // reason in error, when none was taken. A primary busy for a few seconds (a full listen
    // queue) is waited for.
    bool sendToPrimary(const QList<Request>& requests, Error* error = nullptr, int timeoutMs = 10000) const;
    QString socketPath() const;
    QString lockPath() const;

    // The connections open now, and how long one may stay silent before it is closed.
    int clientCount() const { return int(m_clients.size()); }
    void setIdleClientTimeout(int milliseconds) { m_idleClientTimeoutMs = milliseconds; }

    // Takes the requests as if a second start had handed them over (the primary's own arguments).
    void deliver(const QList<Request>& requests);

    // Maps a command line (rurureru:// URLs, the cloud's https sign-in links and file paths) to
    // requests; Activate when empty.
    static QList<Request> requestsFromArguments(const QStringList& arguments);
    // False, with the reason, when a request is too large to be handed over.
    static bool checkRequests(const QList<Request>& requests, Error* error = nullptr);

  signals:
    void urlReceived(const QUrl& url);
    void fileOpenRequested(const QString& path);
    void activateRequested();
    void quitRequested();

  private:
    bool startListening(Error* error);
    void stopListening();
    void acceptConnections();
    void pauseAccepting(int error);
    void adopt(int descriptor);
    void readRequests(QLocalSocket* client);
    bool enqueue(const Request& request);
    void scheduleNextRequest();
    void takeNextRequest();
    void dispatch(const Request& request);
    static std::optional<Request> parse(const QByteArray& line);
    static std::optional<Request> validated(const Request& request);

    QString m_channelName;
    int m_lock = -1;
    int m_listener = -1;
    QSocketNotifier* m_listenerNotifier = nullptr;
    QList<QLocalSocket*> m_clients; // oldest first
    int m_idleClientTimeoutMs = 5000;
    QList<Request> m_queue;
    bool m_nextRequestScheduled = false;
    bool m_dispatching = false;
};

} // namespace rr
