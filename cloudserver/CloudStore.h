#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <optional>

struct sqlite3;

namespace rr::cloudserver {

struct StoredFile {
    QString name;
    qint64 size = 0;
    qint64 modified = 0; // ms since the epoch, the server's clock
    QString revision;
};

struct Account {
    qint64 id = 0;
    QString email;
    QString firstName;
    QString lastName;
    QByteArray verifier;
};

// The reference server's data: accounts, sessions, pending sign-in challenges and links, and
// each account's files, in one SQLite file. Tokens and link secrets are kept as hashes only.
class CloudStore {
  public:
    CloudStore() = default;
    ~CloudStore();
    CloudStore(const CloudStore&) = delete;
    CloudStore& operator=(const CloudStore&) = delete;

    bool open(const QString& path, QString* error);

    bool createAccount(const Account& account);
    std::optional<Account> accountByEmail(const QString& email);
    std::optional<Account> accountById(qint64 id);
    // Removes the account with its files, sessions and links.
    void deleteAccount(qint64 id);

    void addChallenge(const QByteArray& challenge, const QString& email, qint64 expires);
    // Answers true once per challenge, while it is unexpired and was made for this email.
    bool takeChallenge(const QByteArray& challenge, const QString& email, qint64 now);

    void addSession(const QByteArray& tokenHash, qint64 accountId, qint64 expires);
    std::optional<qint64> sessionAccount(const QByteArray& tokenHash, qint64 now);
    void removeSession(const QByteArray& tokenHash);

    void addLink(const QByteArray& tokenHash, const QString& email, const QByteArray& requestHash,
                 qint64 expires);
    // The link's email, once, while unexpired and when it answers requestHash.
    std::optional<QString> takeLink(const QByteArray& tokenHash, const QByteArray& requestHash, qint64 now);

    QList<StoredFile> files(qint64 accountId);
    std::optional<QByteArray> fileData(qint64 accountId, const QString& name);
    std::optional<StoredFile> fileInfo(qint64 accountId, const QString& name);
    qint64 bytesUsed(qint64 accountId);
    // false when the name is taken (and nothing is written).
    bool insertFile(qint64 accountId, const QString& name, const QByteArray& data, qint64 now,
                    const QString& revision, StoredFile* stored);
    void replaceFile(qint64 accountId, const QString& name, const QByteArray& data, qint64 now,
                     const QString& revision, StoredFile* stored);
    bool touchFile(qint64 accountId, const QString& name, qint64 now, const QString& revision,
                   StoredFile* stored);
    // With a revision, only that version goes; answers whether a file was removed.
    bool removeFile(qint64 accountId, const QString& name, const QString& revision);
    void removeAllFiles(qint64 accountId);

  private:
    bool exec(const char* sql);
    sqlite3* m_db = nullptr;
};

} // namespace rr::cloudserver
