/*
 * Accepts TLS connections, reads a single HTTP request from each and answers it from the account
 * and file store. Bytes pass from accept into a buffer per socket, readFrom turns a complete
 * buffer into a Request, handle routes it, and the Response is written before the connection
 * closes. Signing in takes two calls, challenge then signIn or sendLink then redeemLink; both ways
 * end in issueSession, whose token the account, session and file routes need. start has to succeed
 * first: it opens the store and only then listens.
 */
#include "cloudserver/CloudServer.h"

#include "frameworks/CoreRurureru/QVCloudAuth.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QSslKey>
#include <QSslSocket>
#include <QTimer>
#include <QUrlQuery>
#include <QUuid>

namespace rr::cloudserver {

namespace {

// Applies while the blank line that ends the headers has not arrived: a buffer that grows past
// 16384 bytes without it gets the connection aborted, with no response.
constexpr qint64 kMaxHeaderBytes = 16 * 1024;
// 80 MiB, or 83886080 bytes, compared with the declared Content-Length, so a larger request is
// answered 413 without waiting for its body.
constexpr qint64 kMaxBodyBytes = 80ll << 20;
// Two minutes to sign a challenge and send it back, in the milliseconds that now() counts.
constexpr qint64 kChallengeLifetimeMs = 120 * 1000;
constexpr qint64 kLinkLifetimeMs = 15 * 60 * 1000;
// Counted once from acceptance and not restarted by traffic, so it bounds the whole exchange, a
// slow upload included.
constexpr int kIdleTimeoutMs = 30 * 1000;

// Expiry and modification times given to the store come from this clock, in milliseconds since the
// Unix epoch, so stored times and later comparisons share one unit.
qint64 now()
{
    return QDateTime::currentMSecsSinceEpoch();
}

QByteArray json(const QJsonObject& object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// A missing field, a value that is not a string and malformed base64 all come back as an empty
// array. Callers therefore check the size, or let the comparison that follows fail.
QByteArray fromBase64(const QJsonValue& value)
{
    const auto decoded =
        QByteArray::fromBase64Encoding(value.toString().toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    return decoded ? decoded.decoded : QByteArray();
}

QString base64(const QByteArray& bytes)
{
    return QString::fromLatin1(bytes.toBase64());
}

// The sync engine's file names only: nothing else is stored.
bool isValidFileName(const QString& name)
{
    static const QRegularExpression pattern(QStringLiteral("^[A-Za-z0-9][A-Za-z0-9._-]{0,127}$"));
    return pattern.match(name).hasMatch();
}

bool isValidEmail(const QString& email)
{
    static const QRegularExpression pattern(QStringLiteral("^[^@\\s]+@[^@\\s]+\\.[^@\\s]+$"));
    return email.size() <= 254 && pattern.match(email).hasMatch();
}

QJsonObject fileObject(const StoredFile& file)
{
    return {{QStringLiteral("name"), file.name},
            {QStringLiteral("size"), file.size},
            {QStringLiteral("modified"), file.modified},
            {QStringLiteral("revision"), file.revision}};
}

// The client may name a new version itself, so that it can note the version before the file
// appears; anything else gets one of ours.
QString revisionFor(const Request& request)
{
    static const QRegularExpression pattern(QStringLiteral("^[A-Za-z0-9-]{8,64}$"));
    const QString asked = QString::fromLatin1(request.headers.value("x-revision"));
    return pattern.match(asked).hasMatch() ? asked : QUuid::createUuid().toString(QUuid::Id128);
}

// A status without a case here, such as the 500 from createAccount, is sent with the phrase
// "Error"; clients have the number to go by.
const char* reasonPhrase(int status)
{
    switch (status) {
    case 200:
        return "OK";
    case 201:
        return "Created";
    case 204:
        return "No Content";
    case 400:
        return "Bad Request";
    case 401:
        return "Unauthorized";
    case 404:
        return "Not Found";
    case 405:
        return "Method Not Allowed";
    case 409:
        return "Conflict";
    case 412:
        return "Precondition Failed";
    case 413:
        return "Payload Too Large";
    case 507:
        return "Insufficient Storage";
    default:
        return "Error";
    }
}

} // namespace

CloudServer::CloudServer(ServerSettings settings) : m_settings(std::move(settings)) {}

// Returns false at the first step that fails, with the cause in *error, which must not be null.
// The order matters: the store is open and the TLS settings are in place before listen, so the
// first request finds both ready.
bool CloudServer::start(QString* error)
{
    // sodium_init gives 0 on the first call and 1 if the library was already set up; only a
    // negative value means failure.
    if (sodium_init() < 0) {
        *error = QStringLiteral("libsodium could not be initialised");
        return false;
    }
    QFile certificateFile(m_settings.certificatePath);
    QFile keyFile(m_settings.keyPath);
    if (!certificateFile.open(QIODevice::ReadOnly) || !keyFile.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("The certificate or key file cannot be read");
        return false;
    }
    const QList<QSslCertificate> chain = QSslCertificate::fromData(certificateFile.readAll(), QSsl::Pem);
    QSslKey key(keyFile.readAll(), QSsl::Rsa, QSsl::Pem);
    // The constructor needs to be told the key's algorithm and yields a null key when it does not
    // match, so RSA is tried first and EC second. The first readAll left the file at its end,
    // hence the seek.
    if (key.isNull()) {
        keyFile.seek(0);
        key = QSslKey(keyFile.readAll(), QSsl::Ec, QSsl::Pem);
    }
    if (chain.isEmpty() || key.isNull()) {
        *error = QStringLiteral("The certificate or key is not a PEM certificate and private key");
        return false;
    }
    if (!m_store.open(m_settings.databasePath, error))
        return false;
    if (!m_settings.outboxPath.isEmpty())
        QDir().mkpath(m_settings.outboxPath);

    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.setLocalCertificateChain(chain);
    configuration.setPrivateKey(key);
    configuration.setProtocol(QSsl::TlsV1_2OrLater);
    configuration.setPeerVerifyMode(QSslSocket::VerifyNone); // clients prove themselves by token
    m_server.setSslConfiguration(configuration);
    connect(&m_server, &QTcpServer::pendingConnectionAvailable, this, &CloudServer::accept);
    if (!m_server.listen(m_settings.address, m_settings.port)) {
        *error = m_server.errorString();
        return false;
    }
    return true;
}

void CloudServer::accept()
{
    // Several connections can be waiting by the time this slot runs, so the queue is emptied and
    // not just its first entry.
    while (m_server.hasPendingConnections()) {
        auto* socket = qobject_cast<QSslSocket*>(m_server.nextPendingConnection());
        if (!socket)
            continue;
        // The entry marks a socket whose request is still awaited; readFrom ignores a socket that
        // has none.
        m_buffers.insert(socket, {});
        connect(socket, &QSslSocket::readyRead, this, [this, socket] { readFrom(socket); });
        // The socket is still emitting this signal while the handler runs, so it is deleted later,
        // from the event loop.
        connect(socket, &QSslSocket::disconnected, this, [this, socket] {
            m_buffers.remove(socket);
            socket->deleteLater();
        });
        // With the socket as context, the timer's callback is dropped if the socket is destroyed
        // first.
        QTimer::singleShot(kIdleTimeoutMs, socket, [socket] { socket->abort(); });
        // Data may have arrived before readyRead was connected, so the socket is read once without
        // waiting for the signal.
        readFrom(socket);
    }
}

// Runs whenever bytes arrive and parses the buffer from its start each time, until the headers and
// the declared body are complete. It then answers once; a malformed request line gets an abort and
// no response.
void CloudServer::readFrom(QSslSocket* socket)
{
    if (!m_buffers.contains(socket))
        return;
    // This reference points into m_buffers. abort() can emit disconnected, whose handler removes
    // the entry, so each abort below is followed by a return without touching the buffer again.
    QByteArray& buffer = m_buffers[socket];
    buffer += socket->readAll();
    const qsizetype headerEnd = buffer.indexOf("\r\n\r\n");
    if (headerEnd < 0) {
        if (buffer.size() > kMaxHeaderBytes)
            socket->abort();
        return;
    }
    Request request;
    // Splitting at '\n' leaves a '\r' on the lines, which the trimmed() calls take off.
    const QList<QByteArray> lines = buffer.left(headerEnd).split('\n');
    const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
    if (requestLine.size() != 3) {
        socket->abort();
        return;
    }
    request.method = requestLine[0];
    // The query is cut off before percent-decoding, so an encoded question mark stays part of the
    // path.
    request.path = QUrl::fromPercentEncoding(requestLine[1].split('?').first());
    // Names are stored in lower case because the lookups use that form. A repeated header keeps
    // its last value, and a line without a name before the colon is skipped.
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const qsizetype colon = lines[i].indexOf(':');
        if (colon > 0)
            request.headers.insert(lines[i].left(colon).trimmed().toLower(),
                                   lines[i].mid(colon + 1).trimmed());
    }
    bool numeric = true;
    // A missing header counts as 0, so a plain GET is complete as soon as its headers are.
    const qint64 length = request.headers.value("content-length", "0").toLongLong(&numeric);
    Response response;
    if (!numeric || length < 0 || length > kMaxBodyBytes) {
        response = error(413, QStringLiteral("The request is too large"));
    } else {
        // The 4 is the blank line's "\r\n\r\n". With headerEnd 200 and length 50 the body starts
        // at 204 and 254 bytes are needed; at 240 only 36 of the 50 are there, so the buffer is
        // kept for the next readyRead.
        if (buffer.size() - headerEnd - 4 < length)
            return; // the rest of the body is still on its way
        request.body = buffer.mid(headerEnd + 4, length);
        response = handle(request);
    }
    // Dropping the entry ends reading for this socket: bytes that arrive later are ignored, which
    // keeps it to one request per connection. The buffer reference is invalid from here on.
    m_buffers.remove(socket);
    QByteArray head = "HTTP/1.1 " + QByteArray::number(response.status) + ' ' +
                      reasonPhrase(response.status) + "\r\nContent-Type: " + response.contentType +
                      "\r\nContent-Length: " + QByteArray::number(response.body.size()) +
                      "\r\nConnection: close\r\n\r\n";
    socket->write(head + response.body);
    // Unlike abort(), this lets the queued response go out before the connection closes.
    socket->disconnectFromHost();
}

// The message goes out in "error". "halting" is added only on request, which here is the 507 for
// full storage.
Response CloudServer::error(int status, const QString& message, bool halting) const
{
    QJsonObject object{{QStringLiteral("error"), message}};
    if (halting)
        object.insert(QStringLiteral("halting"), true);
    return {status, "application/json", json(object)};
}

// Skips the 7 characters of "Bearer " and looks up the hash of the rest, since the store holds
// token hashes and not tokens. No header, another scheme, an unknown token and an expired one all
// give nullopt.
std::optional<qint64> CloudServer::authorizedAccount(const Request& request)
{
    const QByteArray header = request.headers.value("authorization");
    if (!header.startsWith("Bearer "))
        return std::nullopt;
    return m_store.sessionAccount(QVCloudAuth::hash(header.mid(7)), now());
}

// Works on a parsed Request alone and touches no socket. Routes that need no session are matched
// first, then the token is checked, then the account's own routes follow; a new route's place
// decides whether it requires a sign-in.
Response CloudServer::handle(const Request& request)
{
    const QString path = request.path;
    QJsonObject body;
    // Without this content type the body object stays empty, so the fields read below come out as
    // empty strings and fail the handlers' own checks.
    if (request.headers.value("content-type").startsWith("application/json")) {
        const QJsonDocument document = QJsonDocument::fromJson(request.body);
        if (!document.isObject())
            return error(400, QStringLiteral("The request is not a JSON object"));
        body = document.object();
    }
    // These six routes accept POST only. Another method falls through to the session check: GET
    // /v1/accounts gets 401 without a valid token and 404 with one.
    const bool post = request.method == "POST";
    if (path == QLatin1String("/v1/accounts") && post)
        return createAccount(body);
    if (path == QLatin1String("/v1/accounts/lookup") && post)
        return lookUpAccount(body);
    if (path == QLatin1String("/v1/auth/challenge") && post)
        return challenge(body);
    if (path == QLatin1String("/v1/auth/token") && post)
        return signIn(body);
    if (path == QLatin1String("/v1/auth/link") && post)
        return sendLink(body);
    if (path == QLatin1String("/v1/auth/link/redeem") && post)
        return redeemLink(body);

    // Everything below acts on the account the token belongs to; no route takes an account id from
    // the client.
    const std::optional<qint64> account = authorizedAccount(request);
    if (!account)
        return error(401, QStringLiteral("Your Rurureru Cloud session has expired. Please sign in again."));
    if (path == QLatin1String("/v1/account")) {
        if (request.method == "GET") {
            const std::optional<Account> found = m_store.accountById(*account);
            if (!found)
                return error(
                    401, QStringLiteral("Your Rurureru Cloud session has expired. Please sign in again."));
            return {200, "application/json",
                    json({{QStringLiteral("email"), found->email},
                          {QStringLiteral("firstName"), found->firstName},
                          {QStringLiteral("lastName"), found->lastName},
                          {QStringLiteral("bytesUsed"), m_store.bytesUsed(*account)}})};
        }
        // This removes the account's sessions too, so the same token gets 401 on its next use.
        if (request.method == "DELETE") {
            m_store.deleteAccount(*account);
            return {204, "application/json", {}};
        }
        return error(405, QStringLiteral("Method not allowed"));
    }
    // Ends only the session of the token that was sent; the account's other sessions go on.
    if (path == QLatin1String("/v1/auth/session") && request.method == "DELETE") {
        m_store.removeSession(QVCloudAuth::hash(request.headers.value("authorization").mid(7)));
        return {204, "application/json", {}};
    }
    // The prefix has 10 characters. "/v1/files/a.bin" leaves "a.bin", while "/v1/files" and
    // "/v1/files/" both leave an empty name, which stands for the whole collection.
    if (path == QLatin1String("/v1/files") || path.startsWith(QLatin1String("/v1/files/")))
        return files(request, *account, path.mid(QStringLiteral("/v1/files/").size()));
    return error(404, QStringLiteral("Not found"));
}

// The last step of both sign-in ways. The 32 random bytes become 43 base64url characters, which
// leave the server in this response only; the store gets their hash. The lifetime is in seconds,
// so 3600 is stored as an expiry 3600000 ms from now.
Response CloudServer::issueSession(qint64 accountId)
{
    const QByteArray token =
        QVCloudAuth::randomBytes(32).toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
    m_store.addSession(QVCloudAuth::hash(token), accountId, now() + m_settings.tokenLifetimeSeconds * 1000);
    const std::optional<Account> account = m_store.accountById(accountId);
    return {200, "application/json",
            json({{QStringLiteral("token"), QString::fromLatin1(token)},
                  {QStringLiteral("expiresIn"), m_settings.tokenLifetimeSeconds},
                  {QStringLiteral("email"), account ? account->email : QString()},
                  {QStringLiteral("firstName"), account ? account->firstName : QString()},
                  {QStringLiteral("lastName"), account ? account->lastName : QString()}})};
}

// Names are cut to 200 characters without an error, while a bad address or verifier is refused.
// The account gets no session here; the client signs in afterwards.
Response CloudServer::createAccount(const QJsonObject& body)
{
    Account account;
    account.email = QVCloudAuth::normalizedEmail(body.value(QStringLiteral("email")).toString());
    account.firstName = body.value(QStringLiteral("firstName")).toString().left(200);
    account.lastName = body.value(QStringLiteral("lastName")).toString().left(200);
    account.verifier = fromBase64(body.value(QStringLiteral("verifier")));
    if (!isValidEmail(account.email))
        return error(400, QStringLiteral("Invalid email address"));
    // The verifier is the public key that signIn checks signatures with. Its exact size also rules
    // out a missing field and malformed base64, which both decode to nothing.
    if (account.verifier.size() != crypto_sign_PUBLICKEYBYTES)
        return error(400, QStringLiteral("The account's verifier is missing"));
    // Asked first to give a clear 409; the insert below would also fail on the unique email
    // column, but only as a 500.
    if (m_store.accountByEmail(account.email))
        return error(409, QStringLiteral("An account with this email address already exists"));
    if (!m_store.createAccount(account))
        return error(500, QStringLiteral("The account could not be created"));
    return {201, "application/json", json({{QStringLiteral("email"), account.email}})};
}

// Creating an account answers the same question (409), so this tells no more than that does.
Response CloudServer::lookUpAccount(const QJsonObject& body)
{
    const QString email = QVCloudAuth::normalizedEmail(body.value(QStringLiteral("email")).toString());
    if (!isValidEmail(email))
        return error(400, QStringLiteral("Invalid email address"));
    return {200, "application/json",
            json({{QStringLiteral("exists"), m_store.accountByEmail(email).has_value()}})};
}

// First half of signing in. The random bytes are stored with the address and an expiry, and signIn
// has to present the same bytes and address together with a signature.
Response CloudServer::challenge(const QJsonObject& body)
{
    const QString email = QVCloudAuth::normalizedEmail(body.value(QStringLiteral("email")).toString());
    if (!isValidEmail(email))
        return error(400, QStringLiteral("Invalid email address"));
    // Unknown addresses get a challenge too: the answer does not tell who has an account.
    const QByteArray challenge = QVCloudAuth::randomBytes(QVCloudAuth::kChallengeBytes);
    m_store.addChallenge(challenge, email, now() + kChallengeLifetimeMs);
    return {200, "application/json", json({{QStringLiteral("challenge"), base64(challenge)}})};
}

// Second half of signing in. The signature must verify against the account's stored public key for
// this challenge and address, so no password is sent.
Response CloudServer::signIn(const QJsonObject& body)
{
    const QString email = QVCloudAuth::normalizedEmail(body.value(QStringLiteral("email")).toString());
    const QByteArray challenge = fromBase64(body.value(QStringLiteral("challenge")));
    const QByteArray signature = fromBase64(body.value(QStringLiteral("signature")));
    const std::optional<Account> account = m_store.accountByEmail(email);
    // The challenge is spent whatever the outcome, so a signature is good for one try only.
    const bool fresh = m_store.takeChallenge(challenge, email, now());
    // An unknown address, a used or expired challenge and a bad signature share one answer, so the
    // client cannot tell which of them failed.
    if (!fresh || !account || !QVCloudAuth::verify(account->verifier, challenge, email, signature))
        return error(401, QStringLiteral("Incorrect email address or password"));
    return issueSession(account->id);
}

// Ties a mailed link to the client that asked for it: the token goes out in the mail only, while
// the client keeps a secret and sends its hash here. redeemLink needs both.
Response CloudServer::sendLink(const QJsonObject& body)
{
    const QString email = QVCloudAuth::normalizedEmail(body.value(QStringLiteral("email")).toString());
    const QByteArray requestHash = fromBase64(body.value(QStringLiteral("requestHash")));
    if (!isValidEmail(email))
        return error(400, QStringLiteral("Invalid email address"));
    // redeemLink compares this value with the hash of the secret; malformed base64 decodes to
    // nothing and is refused here as well.
    if (requestHash.size() != 32)
        return error(400, QStringLiteral("The request is incomplete"));
    // Without an outbox no link is stored or mailed, and the answer stays the same.
    if (m_store.accountByEmail(email) && !m_settings.outboxPath.isEmpty()) {
        const QByteArray token = QVCloudAuth::randomBytes(32).toBase64(QByteArray::Base64UrlEncoding |
                                                                       QByteArray::OmitTrailingEquals);
        m_store.addLink(QVCloudAuth::hash(token), email, requestHash, now() + kLinkLifetimeMs);
        // An unset base is not a valid URL, so the link then points at localhost and the port the
        // server is listening on.
        QUrl link = m_settings.linkBase.isValid()
                        ? m_settings.linkBase
                        : QUrl(QStringLiteral("https://localhost:%1").arg(m_server.serverPort()));
        link.setPath(QStringLiteral("/magic-link/email"));
        QUrlQuery query;
        query.addQueryItem(QStringLiteral("token"), QString::fromLatin1(token));
        link.setQuery(query);
        // The time sorts the mails, and the 8 random hex digits keep two written in the same
        // millisecond apart.
        QFile mail(QDir(m_settings.outboxPath)
                       .filePath(QStringLiteral("%1-%2.eml")
                                     .arg(now())
                                     .arg(QString::fromLatin1(QVCloudAuth::randomBytes(4).toHex()))));
        if (mail.open(QIODevice::WriteOnly))
            mail.write("To: " + email.toUtf8() + "\nSubject: Your Rurureru Cloud sign-in link\n\n" +
                       link.toString(QUrl::FullyEncoded).toUtf8() + "\n");
    }
    // The same answer whether or not the address has an account.
    return {200, "application/json", json({{QStringLiteral("sent"), true}})};
}

// Token and secret are hashed before the lookup because the store holds only hashes. takeLink
// returns the address the link was mailed to, and the account is found through that, not through
// anything the client claims. Every failure gives the same 401.
Response CloudServer::redeemLink(const QJsonObject& body)
{
    const QByteArray token = body.value(QStringLiteral("token")).toString().toLatin1();
    const QByteArray secret = fromBase64(body.value(QStringLiteral("requestSecret")));
    const std::optional<QString> email =
        token.isEmpty() ? std::nullopt
                        : m_store.takeLink(QVCloudAuth::hash(token), QVCloudAuth::hash(secret), now());
    const std::optional<Account> account = email ? m_store.accountByEmail(*email) : std::nullopt;
    if (!account)
        return error(401, QStringLiteral("Invalid token"));
    return issueSession(account->id);
}

// An empty name means the collection, which can be listed or cleared; otherwise a single file is
// read, written, deleted or touched. The account id comes from the session, so a name reaches only
// that account's files.
Response CloudServer::files(const Request& request, qint64 accountId, const QString& name)
{
    if (name.isEmpty()) {
        if (request.method == "GET") {
            QJsonArray list;
            for (const StoredFile& file : m_store.files(accountId))
                list.append(fileObject(file));
            // The server's time goes along so that a client can judge the modified times by the
            // clock that set them.
            return {200, "application/json",
                    json({{QStringLiteral("now"), now()}, {QStringLiteral("files"), list}})};
        }
        if (request.method == "DELETE") {
            m_store.removeAllFiles(accountId);
            return {204, "application/json", {}};
        }
        return error(405, QStringLiteral("Method not allowed"));
    }
    QString fileName = name;
    // A valid name holds no slash, so this ending cannot belong to one. "a.bin/touch" touches
    // a.bin, while plain "touch" is an ordinary file of that name.
    const bool touch = fileName.endsWith(QLatin1String("/touch"));
    if (touch)
        fileName.chop(6);
    // Checked before the methods are told apart, so the store calls below get a name of the
    // permitted form.
    if (!isValidFileName(fileName))
        return error(400, QStringLiteral("Invalid file name"));
    // A touch gives the file a new revision and time and leaves its data alone; the request body
    // is not used.
    if (touch) {
        StoredFile stored;
        if (request.method != "POST")
            return error(405, QStringLiteral("Method not allowed"));
        if (!m_store.touchFile(accountId, fileName, now(), revisionFor(request), &stored))
            return error(404, QStringLiteral("No such file"));
        return {200, "application/json", json(fileObject(stored))};
    }
    if (request.method == "GET") {
        const std::optional<QByteArray> data = m_store.fileData(accountId, fileName);
        if (!data)
            return error(404, QStringLiteral("No such file"));
        return {200, "application/octet-stream", *data};
    }
    if (request.method == "PUT") {
        const std::optional<StoredFile> existing = m_store.fileInfo(accountId, fileName);
        // The size of the version being replaced is taken off first. With a quota of 256 MiB, 250
        // used and a 40 MiB file replaced by one of 45, the sum is 210 + 45 = 255, which fits.
        const qint64 used = m_store.bytesUsed(accountId) - (existing ? existing->size : 0);
        if (used + request.body.size() > m_settings.quotaBytes)
            return error(507, QStringLiteral("Your Rurureru Cloud storage is full"), true);
        StoredFile stored;
        // "If-None-Match: *" asks for creation only: an existing file is left as it is and the
        // client gets 412. Without the header the upload replaces whatever is there.
        if (request.headers.value("if-none-match") == "*") {
            if (!m_store.insertFile(accountId, fileName, request.body, now(), revisionFor(request), &stored))
                return error(412, QStringLiteral("The file exists"));
            return {201, "application/json", json(fileObject(stored))};
        }
        m_store.replaceFile(accountId, fileName, request.body, now(), revisionFor(request), &stored);
        return {200, "application/json", json(fileObject(stored))};
    }
    // With If-Match the file goes only if it still has that revision, so a client cannot delete a
    // version it has not seen. Without it any version is deleted, and a failure is then a 404.
    if (request.method == "DELETE") {
        const QString revision = QString::fromLatin1(request.headers.value("if-match"));
        if (!m_store.removeFile(accountId, fileName, revision))
            return error(revision.isEmpty() ? 404 : 412, QStringLiteral("No such file or version"));
        return {204, "application/json", {}};
    }
    return error(405, QStringLiteral("Method not allowed"));
}

} // namespace rr::cloudserver
