#pragma once

#include "frameworks/CoreRurureru/transports/QVCloudFileStore.h"
#include "frameworks/CoreRurureru/transports/QVOAuthClient.h"

#include <QUrl>
#include <mutex>

namespace rr {

// The folder "Rurureru" of the signed-in Google Drive as a remote file store. Drive lets two
// files share a name, so a file put where none was is kept only while it is the oldest of its
// name; identities are Drive's file ids, made before the file is.
class QVDriveFileStore : public QVCloudFileStore {
  public:
    static inline const QString FolderName = QStringLiteral("Rurureru");

    explicit QVDriveFileStore(QVOAuthClient& oauth) : QVCloudFileStore(oauth) {}

    // "https://www.googleapis.com" or a test server's address.
    void setServiceURL(const QUrl& url);
    std::optional<QVOAuthClient::Account> fetchAccount(std::stop_token cancel, Error* error);

    QString identifier() const override;
    QString location(const QString& name) const override;
    bool hasFolder(std::stop_token cancel) override;
    bool ensureFolder(std::stop_token cancel, Error* error) override;
    std::optional<QList<QVRemoteFile>> list(QDateTime* storeNow, std::stop_token cancel,
                                            Error* error) override;
    std::optional<QByteArray> get(const QString& name, qint64 maxBytes, std::stop_token cancel,
                                  Error* error) override;
    std::optional<QVRemoteFile> putIfAbsent(const QString& name, const QByteArray& contents,
                                            std::stop_token cancel, Error* error,
                                            const Staged& staged = {}) override;
    bool replace(const QString& name, const QByteArray& contents, std::stop_token cancel,
                 Error* error) override;
    std::optional<QVRemoteFile> touch(const QString& name, std::stop_token cancel, Error* error,
                                      const Staged& staged = {}) override;
    bool remove(const QString& name, std::stop_token cancel, Error* error,
                const QByteArray& revision = {}) override;

  protected:
    QString serviceName() const override;
    bool renewsRefusedToken() const override { return false; }

  private:
    // The files matching a query, oldest first.
    std::optional<QList<QVRemoteFile>> query(const QString& q, QDateTime* storeNow, std::stop_token cancel,
                                             Error* error);
    // The folder's files that match the further terms ("" for all, else ending in " and ").
    std::optional<QList<QVRemoteFile>> inFolder(const QString& terms, QDateTime* storeNow,
                                                std::stop_token cancel, Error* error);
    std::optional<QList<QVRemoteFile>> named(const QString& name, std::stop_token cancel, Error* error);
    std::optional<QString> folderId(bool create, std::stop_token cancel, Error* error);
    std::optional<QByteArray> newId(std::stop_token cancel, Error* error);
    std::optional<QVRemoteFile> create(const QByteArray& id, const QString& name, const QString& parent,
                                       const QByteArray* contents, std::stop_token cancel, Error* error);
    bool deleteId(const QByteArray& id, std::stop_token cancel, Error* error);
    QUrl url(const QString& path, const QList<QPair<QString, QString>>& query = {}) const;

    mutable std::mutex m_mutex;
    QUrl m_serviceURL = QUrl(QStringLiteral("https://www.googleapis.com"));
    QString m_folderId;
};

} // namespace rr
