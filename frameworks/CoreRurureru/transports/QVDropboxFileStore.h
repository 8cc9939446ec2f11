#pragma once

#include "frameworks/CoreRurureru/transports/QVCloudFileStore.h"
#include "frameworks/CoreRurureru/transports/QVOAuthClient.h"

#include <QUrl>
#include <mutex>

namespace rr {

// The folder "/Rurureru" of the signed-in Dropbox as a remote file store: an upload in "add"
// mode refuses a taken name, so putting where none was is atomic; identities are Dropbox's
// revisions, and a removal by revision goes only while the file is still that one.
class QVDropboxFileStore : public QVCloudFileStore {
  public:
    static inline const QString FolderPath = QStringLiteral("/Rurureru");

    explicit QVDropboxFileStore(QVOAuthClient& oauth) : QVCloudFileStore(oauth) {}

    // "https://api.dropboxapi.com" and "https://content.dropboxapi.com", or a test server's.
    void setServiceURLs(const QUrl& api, const QUrl& content);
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
    bool renewsRefusedToken() const override { return true; }

  private:
    std::optional<QVHttpClient::Response> rpc(const QString& endpoint, const QJsonObject& arguments,
                                              std::stop_token cancel, Error* error,
                                              qint64 maxBytes = 1024 * 1024);
    std::optional<QVRemoteFile> upload(const QString& name, const QByteArray& contents,
                                       const QJsonValue& mode, std::stop_token cancel, Error* error);
    QUrl apiURL(const QString& path) const;
    QUrl contentURL(const QString& path) const;

    mutable std::mutex m_mutex;
    QUrl m_api = QUrl(QStringLiteral("https://api.dropboxapi.com"));
    QUrl m_content = QUrl(QStringLiteral("https://content.dropboxapi.com"));
};

} // namespace rr
