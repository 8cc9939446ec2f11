#pragma once

#include "frameworks/CoreRurureru/QVRemoteFileStore.h"
#include "frameworks/CoreRurureru/transports/QVHttpClient.h"

#include <QJsonObject>
#include <atomic>

namespace rr {

class QVOAuthClient;

// What the Drive and Dropbox stores share: calls with the signed-in account's token, the
// service's refusals as errors, and a note when the service no longer takes the sign-in.
class QVCloudFileStore : public QVRemoteFileStore {
  public:
    // The status of the service's last refusal of the sign-in (401), 0 while none.
    static inline const QString HTTPStatusErrorDomain = QStringLiteral("QVCloudHTTPStatusErrorDomain");

    explicit QVCloudFileStore(QVOAuthClient& oauth) : m_oauth(oauth) {}

    // True once the service refused the sign-in during this run.
    bool wasRefusedSignIn() const { return m_refusedSignIn; }
    void resetRefusedSignIn() { m_refusedSignIn = false; }
    bool isUsable(Error* error) const override;

  protected:
    virtual QString serviceName() const = 0;
    // Dropbox renews a refused token once; Drive signs in again instead.
    virtual bool renewsRefusedToken() const = 0;

    // The service's answer, any status but 401. Nothing when there was none.
    std::optional<QVHttpClient::Response> call(QVHttpClient::Request request, std::stop_token cancel,
                                               Error* error);
    // A file's contents; one larger than maxBytes is refused (ErrorTooLarge) unread.
    std::optional<QByteArray> fetch(QVHttpClient::Request request, const QString& name, qint64 maxBytes,
                                    std::stop_token cancel, Error* error);
    // An answer the caller did not expect, as an error naming the service and its status.
    Error unexpected(const QVHttpClient::Response& response, const QString& what) const;
    static QJsonObject json(const QVHttpClient::Response& response);
    static Error alreadyExists(const QString& name);
    static bool failed(Error* error, const Error& value);

    QVOAuthClient& m_oauth;

  private:
    mutable std::atomic_bool m_refusedSignIn = false;
};

} // namespace rr
