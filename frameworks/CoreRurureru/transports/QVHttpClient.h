#pragma once

#include "platform/foundation/Error.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>
#include <mutex>
#include <optional>
#include <stop_token>

class QThread;

namespace rr {

// The one blocking HTTPS client of the sync transports and the cloud client. It runs its
// QNetworkAccessManagers on a thread of its own, so any thread but that one may wait on it;
// certificates are always checked (against the system's authorities and, where set, those of one
// extra file), with TLS 1.2 or later.
class QVHttpClient {
  public:
    struct Request {
        QByteArray method = "GET";
        QUrl url;
        QList<QPair<QByteArray, QByteArray>> headers;
        QByteArray body;
        // An answer growing past this is abandoned unread.
        qint64 maxBytes = 16LL * 1024 * 1024;
        int timeoutMs = 60000;
        // Replaces the client's extra authorities for this request (empty: the system's only).
        std::optional<QString> certificateAuthorityFile;
        // Plain http to this computer only (a development server); everything else is https.
        bool allowsLoopbackHttp = false;
    };
    struct Response {
        int status = 0;
        QByteArray body;
        // Lower-case names.
        QHash<QByteArray, QByteArray> headers;
        QByteArray header(const QByteArray& name) const { return headers.value(name.toLower()); }
    };

    static inline const QString ErrorDomain = QStringLiteral("QVHttpClientErrorDomain");
    enum ErrorCode : int {
        ErrorRefusedURL = 1,
        ErrorNetwork = 2,
        ErrorTimeout = 3,
        ErrorTooLarge = 4,
        ErrorCancelled = 5,
    };

    static QVHttpClient& shared();

    // Certificate authorities trusted besides the system's (PEM); empty for none.
    void setCertificateAuthorityFile(const QString& path);
    QString certificateAuthorityFile() const;

    // Any HTTP status is an answer; nothing, with the reason, when there was none. Never call it
    // on the client's own thread.
    std::optional<Response> send(const Request& request, std::stop_token cancel, Error* error);

  private:
    QVHttpClient();
    class Worker;

    QThread* m_thread = nullptr;
    Worker* m_worker = nullptr;
    mutable std::mutex m_mutex;
    QString m_caFile;
};

} // namespace rr
