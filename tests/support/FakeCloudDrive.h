#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QMap>
#include <QObject>
#include <QSet>
#include <QSslCertificate>
#include <QSslKey>
#include <QString>
#include <QTemporaryDir>
#include <QThread>
#include <QUrl>
#include <mutex>
#include <optional>

class QSslServer;
class QSslSocket;

namespace rr::test {

// A certificate for 127.0.0.1 that a test makes for its own servers; its file is the one
// authority the client must trust for them.
class TestCertificate {
  public:
    TestCertificate();
    bool isValid() const { return !m_certificate.isNull() && !m_key.isNull(); }
    QString certificateFile() const { return m_dir.filePath(QStringLiteral("cert.pem")); }
    const QSslCertificate& certificate() const { return m_certificate; }
    const QSslKey& key() const { return m_key; }

  private:
    QTemporaryDir m_dir;
    QSslCertificate m_certificate;
    QSslKey m_key;
};

// What the transports use of Google Drive's or Dropbox's web interface, on 127.0.0.1 over
// HTTPS: the OAuth authorization (answered at once with a redirect, as a browser whose user
// agrees would see it) and token endpoints with PKCE checked, and the files of one account.
// Serves on a thread of its own, so a test may wait on a client that talks to it.
class FakeCloudDrive : public QObject {
    Q_OBJECT
  public:
    enum class Kind { Drive, Dropbox };
    struct File {
        QString id;
        QString name;
        QString parent;
        bool folder = false;
        QByteArray contents;
        QDateTime created;
        QDateTime modified;
        qint64 revision = 1;
    };

    FakeCloudDrive(Kind kind, const TestCertificate& certificate);
    ~FakeCloudDrive() override;

    QUrl url(const QString& path = QStringLiteral("/")) const;
    QString clientId() const { return QStringLiteral("testclient"); }
    QString accountName() const { return QStringLiteral("sam@example.com"); }

    // The "browser" step: the authorization address a program opened, answered as the service
    // would (its redirect, or nothing when the request is bad).
    std::optional<QUrl> authorize(const QUrl& authorizationURL);
    // Every access token stops working; with refusals, the refresh tokens too.
    void expireTokens(bool refreshTokensToo);

    // The account's files (folders included), for looking at what the service holds.
    QList<File> files() const
    {
        std::lock_guard lock(m_mutex);
        return m_files.values();
    }
    int tokenRequests() const
    {
        std::lock_guard lock(m_mutex);
        return m_tokenRequests;
    }
    int refusedTokens() const
    {
        std::lock_guard lock(m_mutex);
        return m_refusedTokens;
    }

  private:
    struct Response {
        int status = 200;
        QByteArray body;
        QList<QPair<QByteArray, QByteArray>> headers;
    };
    struct Request {
        QByteArray method;
        QUrl url;
        QHash<QByteArray, QByteArray> headers;
        QByteArray body;
    };
    struct Grant {
        QString challenge;
        QString redirectURI;
    };

    void accept();
    void read(QSslSocket* socket);
    Response handle(const Request& request);
    Response token(const Request& request);
    Response drive(const Request& request);
    Response dropbox(const Request& request);
    bool authorized(const Request& request) const;
    QString newId();
    QList<File> childrenOf(const QString& parent) const;
    std::optional<File> dropboxFile(const QString& path) const;

    Kind m_kind;
    mutable std::mutex m_mutex;
    QThread m_thread;
    QObject* m_host = nullptr;
    QSslServer* m_server = nullptr;
    quint16 m_port = 0;
    QHash<QString, Grant> m_grants;
    QSet<QString> m_accessTokens;
    QSet<QString> m_refreshTokens;
    QMap<QString, File> m_files;
    qint64 m_nextId = 1;
    int m_tokenRequests = 0;
    int m_refusedTokens = 0;
};

} // namespace rr::test
