/*
 * Sends requests to a cloud service in the name of the signed-in account and turns its refusals
 * into errors. fetch() builds on call(), which takes a token from the OAuth client, signs the
 * request and handles status 401 itself; other statuses go back to the caller to judge. A missing
 * account, an unobtainable token or a final 401 sets m_refusedSignIn, which stays set until
 * resetRefusedSignIn().
 */
#include "frameworks/CoreRurureru/transports/QVCloudFileStore.h"

#include "frameworks/CoreRurureru/transports/QVOAuthClient.h"
#include "platform/foundation/Localization.h"

#include <QJsonDocument>

namespace rr {

// Also sets the refused note when nobody has signed in, so wasRefusedSignIn() covers that case
// without the service having been asked.
bool QVCloudFileStore::isUsable(Error* error) const
{
    const std::optional<QVOAuthClient::Account> account = m_oauth.account();
    if (account && !account->identifier.isEmpty())
        return true;
    // Without the account the run could not tell this remote from another account's.
    m_refusedSignIn = true;
    if (error)
        *error = Error(QVOAuthClient::ErrorDomain, QVOAuthClient::ErrorNotAuthorized,
                       L("Not signed in to %1").arg(serviceName()),
                       L("Sign in to %1 and retry").arg(serviceName()));
    return false;
}

std::optional<QVHttpClient::Response> QVCloudFileStore::call(QVHttpClient::Request request,
                                                             std::stop_token cancel, Error* error)
{
    // The second attempt is for a renewed token: 401, refresh, send again. A second 401 is final,
    // and so is the first when the store does not renew or the refresh fails.
    for (int attempt = 0; attempt < 2; ++attempt) {
        Error tokenError;
        const std::optional<QByteArray> token = m_oauth.accessToken(cancel, &tokenError);
        if (!token) {
            // No answer is not a refusal: the sign-in stays for the next try.
            if (tokenError.code() == QVOAuthClient::ErrorNetwork) {
                failed(error, tokenError);
                return std::nullopt;
            }
            // Any token error other than a network one is reported like a 401 from the service, so
            // callers have one case to handle.
            m_refusedSignIn = true;
            failed(error, Error(HTTPStatusErrorDomain, 401, L("%1 refused the sign-in").arg(serviceName()),
                                tokenError.localizedFailureReason()));
            return std::nullopt;
        }
        // Signs a copy, so that a retry does not carry the old Authorization header beside the new
        // one.
        QVHttpClient::Request signedRequest = request;
        signedRequest.headers.append({"Authorization", "Bearer " + *token});
        std::optional<QVHttpClient::Response> response =
            QVHttpClient::shared().send(signedRequest, cancel, error);
        if (!response || response->status != 401)
            return response;
        if (attempt == 0 && renewsRefusedToken() && m_oauth.refresh(cancel, nullptr))
            continue;
        m_refusedSignIn = true;
        if (error)
            *error = Error(HTTPStatusErrorDomain, 401, L("%1 refused the sign-in").arg(serviceName()),
                           L("Sign in to %1 again").arg(serviceName()));
        return std::nullopt;
    }
    return std::nullopt;
}

std::optional<QByteArray> QVCloudFileStore::fetch(QVHttpClient::Request request, const QString& name,
                                                  qint64 maxBytes, std::stop_token cancel, Error* error)
{
    request.maxBytes = maxBytes;
    // Kept locally because the error is inspected below even when the caller passed null.
    Error httpError;
    const std::optional<QVHttpClient::Response> response = call(request, cancel, &httpError);
    if (!response) {
        // Translates the HTTP client's size error into the store's own ErrorTooLarge, the same
        // code a store gives when it refuses by the listed size.
        if (httpError.domain() == QVHttpClient::ErrorDomain &&
            httpError.code() == QVHttpClient::ErrorTooLarge)
            httpError = Error(ErrorDomain, ErrorTooLarge, L("Download failed"),
                              L("%1 is larger than expected").arg(location(name)));
        failed(error, httpError);
        return std::nullopt;
    }
    if (response->status != 200) {
        failed(error, unexpected(*response, L("Downloading %1").arg(name)));
        return std::nullopt;
    }
    return response->body;
}

Error QVCloudFileStore::unexpected(const QVHttpClient::Response& response, const QString& what) const
{
    return Error(HTTPStatusErrorDomain, response.status, L("%1 failed").arg(what),
                 L("%1 answered with status %2").arg(serviceName()).arg(response.status));
}

// A body that is not a JSON object gives an empty object, so callers see missing fields as empty
// values and have to check those they need.
QJsonObject QVCloudFileStore::json(const QVHttpClient::Response& response)
{
    return QJsonDocument::fromJson(response.body).object();
}

Error QVCloudFileStore::alreadyExists(const QString& name)
{
    return Error(ErrorDomain, ErrorAlreadyExists, L("The file exists"), L("%1 is already there").arg(name));
}

// Returns false in every case, so that a bool method can set the error and leave in one statement;
// a null error is allowed.
bool QVCloudFileStore::failed(Error* error, const Error& value)
{
    if (error)
        *error = value;
    return false;
}

} // namespace rr
