#pragma once

#include "platform/foundation/Error.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>
#include <functional>
#include <mutex>
#include <optional>
#include <stop_token>

namespace rr {

// Where and as whom a service signs in.
struct QVOAuthConfiguration {
    QUrl authorizationURL;
    QUrl tokenURL;
    QString clientId;
    // Sent only when set: installed-application clients of some services carry one.
    QString clientSecret;
    QString scope;
    // Further parameters of the authorization address (offline access).
    QList<QPair<QString, QString>> authorizationParameters;
    // The keyring entry that keeps the tokens.
    QString keyringService;
};

// OAuth 2 sign-in in the system browser: authorization code with PKCE (S256) and a state that
// the redirect must bring back; the tokens live in the keyring and in this object only, never in
// settings or logs. Thread-safe; the blocking calls must not run on the main thread.
class QVOAuthClient {
  public:
    static inline const QString ErrorDomain = QStringLiteral("QVOAuthClientErrorDomain");
    enum ErrorCode : int {
        ErrorNotConfigured = 1,
        ErrorNoPendingRequest = 2,
        ErrorStateMismatch = 3,
        ErrorDenied = 4,
        ErrorTokenRefused = 5,
        ErrorKeyring = 6,
        ErrorNotAuthorized = 7,
        ErrorNetwork = 8,
    };

    // What a sign-in leaves besides the tokens: who signed in.
    struct Account {
        QString identifier;
        QString name;
    };

    QVOAuthClient() = default;
    explicit QVOAuthClient(QVOAuthConfiguration configuration);
    void setConfiguration(QVOAuthConfiguration configuration);
    QVOAuthConfiguration configuration() const;

    // The address to open in the browser; a new request replaces an unanswered one.
    std::optional<QUrl> beginAuthorization(const QString& redirectURI, Error* error);
    bool hasPendingAuthorization() const;
    // Checks the redirect against the pending request (used once, whatever the outcome), trades
    // the code for tokens and keeps them.
    bool completeAuthorization(const QUrl& redirect, std::stop_token cancel, Error* error);

    // A current access token, refreshed first when it has run out.
    std::optional<QByteArray> accessToken(std::stop_token cancel, Error* error);
    // After the service refused the token: a new one from the refresh token, when there is one.
    bool refresh(std::stop_token cancel, Error* error);

    bool isAuthorized() const;
    std::optional<Account> account() const;
    void setAccount(const Account& account);
    // Forgets the tokens here and in the keyring.
    void unlink();

    // The clock token lifetimes are judged by (seconds since the epoch); tests move it.
    void setClock(std::function<qint64()> clock);

  private:
    struct Tokens {
        QByteArray access;
        QByteArray refresh;
        qint64 expiresAt = 0;
        Account account;
    };
    struct Pending {
        QByteArray state;
        QByteArray verifier;
        QString redirectURI;
    };

    bool requestTokens(const QList<QPair<QString, QString>>& form, std::stop_token cancel, Error* error);
    bool loadLocked() const;
    bool saveLocked(Error* error) const;
    qint64 now() const;

    mutable std::mutex m_mutex;
    QVOAuthConfiguration m_configuration;
    std::optional<Pending> m_pending;
    mutable std::optional<Tokens> m_tokens;
    mutable bool m_loaded = false;
    std::function<qint64()> m_clock;
};

} // namespace rr
