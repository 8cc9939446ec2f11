/*
 * Runs an HTTPS server on its own thread that answers OAuth and file requests from memory. The
 * constructor starts that thread and waits until the server listens. Incoming bytes are gathered
 * per socket, cut into requests and passed to one dispatcher, which serves token requests first,
 * then checks the access token and hands over to the handler for the chosen service. The test's
 * thread and the server thread share the grants, tokens, files and counters under one mutex. Only
 * after authorize() has issued a code can a client exchange it for tokens.
 */
#include "tests/support/FakeCloudDrive.h"

#include <QCryptographicHash>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSslConfiguration>
#include <QSslServer>
#include <QSslSocket>
#include <QUrlQuery>

namespace rr::test {

namespace {

// Drive answers use milliseconds and Dropbox answers whole seconds: a quarter second past noon
// ends in "12:00:00.250Z" for the first and "12:00:00Z" for the second. Conversion to UTC comes
// first because the Z is written as a literal.
QString isoTime(const QDateTime& time, bool milliseconds)
{
    return time.toUTC().toString(milliseconds ? QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzzZ")
                                              : QStringLiteral("yyyy-MM-ddTHH:mm:ssZ"));
}

QByteArray jsonBody(const QJsonObject& object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// Base 36 yields only digits and lower-case letters, at most 13 for 64 bits, so a token can stand
// in a URL or a header without escaping.
QString randomToken(const char* prefix)
{
    return QString::fromLatin1(prefix) + QString::number(QRandomGenerator::global()->generate64(), 36);
}

// Reads a form-encoded body as if it were a URL query. Percent escapes are decoded, so a redirect
// address sent as "http%3A%2F%2F..." compares equal to its plain form; an absent field gives an
// empty string.
QString formValue(const QByteArray& body, const QString& name)
{
    QUrlQuery form(QString::fromLatin1(body));
    return form.queryItemValue(name, QUrl::FullyDecoded);
}

} // namespace

// Has the openssl tool write a self-signed certificate and its key into the temporary directory,
// then loads both. If the tool is missing, fails or takes over 30 seconds, both members stay null
// and isValid() returns false, so a test should ask that before it starts a server.
TestCertificate::TestCertificate()
{
    const QString key = m_dir.filePath(QStringLiteral("key.pem"));
    QProcess openssl;
    openssl.setStandardOutputFile(QProcess::nullDevice());
    openssl.setStandardErrorFile(QProcess::nullDevice());
    // The key is written without a passphrase so that it can be read back below with none given.
    // The address is also set as a subject alternative name because clients connect by IP address
    // and match the host against that field.
    openssl.start(
        QStringLiteral("openssl"),
        {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("ec"),
         QStringLiteral("-pkeyopt"), QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes"),
         QStringLiteral("-keyout"), key, QStringLiteral("-out"), certificateFile(), QStringLiteral("-days"),
         QStringLiteral("2"), QStringLiteral("-subj"), QStringLiteral("/CN=127.0.0.1"),
         QStringLiteral("-addext"), QStringLiteral("subjectAltName=IP:127.0.0.1")});
    if (!openssl.waitForFinished(30000) || openssl.exitCode() != 0)
        return;
    QFile certificate(certificateFile());
    QFile keyFile(key);
    if (certificate.open(QIODevice::ReadOnly))
        m_certificate = QSslCertificate(certificate.readAll(), QSsl::Pem);
    // The algorithm named here has to agree with the "ec" key requested above, or the key loads as
    // null.
    if (keyFile.open(QIODevice::ReadOnly))
        m_key = QSslKey(keyFile.readAll(), QSsl::Ec, QSsl::Pem);
}

FakeCloudDrive::FakeCloudDrive(Kind kind, const TestCertificate& certificate) : m_kind(kind)
{
    // The host has no parent, since an object with a parent can't be moved to another thread. It
    // is the context for work that must run on the server thread.
    m_host = new QObject;
    m_host->moveToThread(&m_thread);
    m_thread.start();
    // The blocking call makes the constructor wait until the port is known. It also keeps the
    // captured certificate reference valid, as the lambda ends before the constructor returns. It
    // needs the thread's event loop, so the thread is started first.
    QMetaObject::invokeMethod(
        m_host,
        [this, &certificate] {
            m_server = new QSslServer(m_host);
            QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
            ssl.setLocalCertificate(certificate.certificate());
            ssl.setPrivateKey(certificate.key());
            // Clients of this server present no certificate of their own, so none is requested.
            ssl.setPeerVerifyMode(QSslSocket::VerifyNone);
            m_server->setSslConfiguration(ssl);
            QObject::connect(m_server, &QSslServer::pendingConnectionAvailable, m_host, [this] { accept(); });
            // Port 0 lets the system pick a free port, so several servers can run side by side;
            // the real number can be read only after listen().
            m_server->listen(QHostAddress::LocalHost, 0);
            m_port = m_server->serverPort();
        },
        Qt::BlockingQueuedConnection);
}

FakeCloudDrive::~FakeCloudDrive()
{
    // The sockets and the server go on their own thread; the host once that has stopped.
    QMetaObject::invokeMethod(
        m_host, [this] { qDeleteAll(m_host->children()); }, Qt::BlockingQueuedConnection);
    // quit() only asks the event loop to end. Without wait(), the host could be deleted while its
    // thread still runs.
    m_thread.quit();
    m_thread.wait();
    delete m_host;
}

// Reads m_port without the mutex: it is written once, before the constructor returns, and doesn't
// change after that.
QUrl FakeCloudDrive::url(const QString& path) const
{
    return QUrl(QStringLiteral("https://127.0.0.1:%1%2").arg(m_port).arg(path));
}

// Checks the request and records a grant under a fresh code. token() later compares the stored
// challenge and redirect address with what the client sends, so both are kept in decoded form.
// Runs on the caller's thread, hence the lock.
std::optional<QUrl> FakeCloudDrive::authorize(const QUrl& authorizationURL)
{
    std::lock_guard lock(m_mutex);
    const QUrlQuery query(authorizationURL);
    const auto value = [&query](const char* name) {
        return query.queryItemValue(QString::fromLatin1(name), QUrl::FullyDecoded);
    };
    if (value("client_id") != clientId() || value("response_type") != QLatin1String("code") ||
        value("code_challenge_method") != QLatin1String("S256") || value("code_challenge").isEmpty() ||
        value("redirect_uri").isEmpty())
        return std::nullopt;
    const QString code = randomToken("code-");
    m_grants.insert(code, {value("code_challenge"), value("redirect_uri")});
    QUrl redirect(value("redirect_uri"));
    // Starting from the redirect's own query keeps any parameters it already had; code and state
    // are added behind them. The state goes back unchanged so the client can match the answer to
    // its request.
    QUrlQuery answer(redirect);
    answer.addQueryItem(QStringLiteral("code"), code);
    answer.addQueryItem(QStringLiteral("state"), value("state"));
    redirect.setQuery(answer);
    return redirect;
}

// Clearing the access tokens alone makes the next file request fail with 401 while a refresh still
// succeeds. Clearing both forces a new authorization. Grants not yet exchanged stay usable.
void FakeCloudDrive::expireTokens(bool refreshTokensToo)
{
    std::lock_guard lock(m_mutex);
    m_accessTokens.clear();
    if (refreshTokensToo)
        m_refreshTokens.clear();
}

void FakeCloudDrive::accept()
{
    // One signal may stand for several waiting connections, so the queue is emptied each time.
    while (QSslSocket* socket = qobject_cast<QSslSocket*>(m_server->nextPendingConnection())) {
        connect(socket, &QSslSocket::disconnected, socket, &QObject::deleteLater);
        // With the socket as context, the handler runs on the socket's thread and is disconnected
        // when the socket is destroyed.
        connect(socket, &QSslSocket::readyRead, socket, [this, socket] { read(socket); });
    }
}

// Data arrives in arbitrary pieces, so unparsed bytes are kept in a property of the socket between
// calls. The loop answers each complete request in the buffer, in order, and stops at the first
// incomplete one.
void FakeCloudDrive::read(QSslSocket* socket)
{
    QByteArray buffer = socket->property("buffer").toByteArray() + socket->readAll();
    while (true) {
        const qsizetype end = buffer.indexOf("\r\n\r\n");
        if (end < 0)
            break;
        // Splitting at the line feed leaves a carriage return on the lines, which trimmed()
        // removes.
        const QList<QByteArray> lines = buffer.left(end).split('\n');
        Request request;
        const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
        request.method = first.value(0);
        request.url = url(QString::fromLatin1(first.value(1)));
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const qsizetype colon = lines[i].indexOf(':');
            if (colon > 0)
                request.headers.insert(lines[i].left(colon).trimmed().toLower(),
                                       lines[i].mid(colon + 1).trimmed());
        }
        // A request without this header gives 0 and is taken to have no body.
        const qsizetype length = request.headers.value("content-length").toLongLong();
        // The 4 is the blank line's "\r\n\r\n". With the headers ending at 100 and a length of 20,
        // the request is complete at 124 bytes; with fewer, the whole buffer waits for the next
        // readyRead and the headers are parsed again then.
        if (buffer.size() < end + 4 + length)
            break;
        request.body = buffer.mid(end + 4, length);
        // Bytes behind this request belong to the next one on the same connection, so they stay
        // for another round.
        buffer.remove(0, end + 4 + length);
        Response response;
        {
            // Held for the whole of handle(), so the handlers and their helpers run locked. They
            // must not call files() or the other locking members: the mutex isn't recursive and
            // the thread would block on itself. It is released before the socket is written.
            std::lock_guard lock(m_mutex);
            response = handle(request);
        }
        // The exact body length lets the client find the end of the answer while the connection
        // stays open for more requests.
        QByteArray head =
            "HTTP/1.1 " + QByteArray::number(response.status) +
            " Fake\r\nContent-Length: " + QByteArray::number(response.body.size()) +
            "\r\nDate: " + QDateTime::currentDateTimeUtc().toString(Qt::RFC2822Date).toLatin1() + "\r\n";
        for (const auto& [name, value] : response.headers)
            head += name + ": " + value + "\r\n";
        socket->write(head + "\r\n" + response.body);
    }
    // Saves the incomplete tail, or an empty buffer when everything was answered.
    socket->setProperty("buffer", buffer);
}

// The 7 is the length of "Bearer ". The scheme is matched with exact case, and a missing header
// fails the prefix test.
bool FakeCloudDrive::authorized(const Request& request) const
{
    const QByteArray header = request.headers.value("authorization");
    return header.startsWith("Bearer ") && m_accessTokens.contains(QString::fromLatin1(header.mid(7)));
}

FakeCloudDrive::Response FakeCloudDrive::handle(const Request& request)
{
    // Token requests come before the access check, because a client asking for its first token has
    // none to show.
    if (request.method == "POST" && request.url.path().endsWith(QLatin1String("token")))
        return token(request);
    if (!authorized(request)) {
        // Counts requests refused here, including those without a token; refusals by token()
        // aren't counted.
        ++m_refusedTokens;
        return {401, jsonBody({{QStringLiteral("error"), QStringLiteral("invalid_token")}}), {}};
    }
    return m_kind == Kind::Drive ? drive(request) : dropbox(request);
}

// Exchanges a code or a refresh token for a new access token. Every refusal has the same 400
// "invalid_grant" body, whatever the cause. The counter rises before any check, so refused
// requests count as well.
FakeCloudDrive::Response FakeCloudDrive::token(const Request& request)
{
    ++m_tokenRequests;
    const auto refused = [] {
        return Response{400, jsonBody({{QStringLiteral("error"), QStringLiteral("invalid_grant")}}), {}};
    };
    if (formValue(request.body, QStringLiteral("client_id")) != clientId())
        return refused();
    const QString grantType = formValue(request.body, QStringLiteral("grant_type"));
    QJsonObject answer;
    if (grantType == QLatin1String("authorization_code")) {
        // A code is good once, for the verifier of its challenge and its redirect address.
        const std::optional<Grant> grant =
            m_grants.contains(formValue(request.body, QStringLiteral("code")))
                ? std::optional<Grant>(m_grants.take(formValue(request.body, QStringLiteral("code"))))
                : std::nullopt;
        // The PKCE check: the SHA-256 of the verifier, in URL-safe base64 without padding, must
        // equal the challenge given to authorize(). The 32-byte hash becomes 43 characters. The
        // code has been taken out by now, so a wrong verifier uses it up too.
        const QByteArray challenge =
            QCryptographicHash::hash(formValue(request.body, QStringLiteral("code_verifier")).toLatin1(),
                                     QCryptographicHash::Sha256)
                .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
        if (!grant || QString::fromLatin1(challenge) != grant->challenge ||
            formValue(request.body, QStringLiteral("redirect_uri")) != grant->redirectURI)
            return refused();
        const QString refresh = randomToken("refresh-");
        m_refreshTokens.insert(refresh);
        answer.insert(QStringLiteral("refresh_token"), refresh);
    } else if (grantType == QLatin1String("refresh_token")) {
        // The refresh token stays valid and isn't replaced, so this answer carries only a new
        // access token.
        if (!m_refreshTokens.contains(formValue(request.body, QStringLiteral("refresh_token"))))
            return refused();
    } else {
        return refused();
    }
    // Earlier access tokens keep working beside the new one until expireTokens() clears them. The
    // lifetime reported below is only told to the client; nothing here times it.
    const QString access = randomToken("access-");
    m_accessTokens.insert(access);
    answer.insert(QStringLiteral("access_token"), access);
    answer.insert(QStringLiteral("token_type"), QStringLiteral("bearer"));
    answer.insert(QStringLiteral("expires_in"), 3600);
    if (m_kind == Kind::Dropbox)
        answer.insert(QStringLiteral("account_id"), QStringLiteral("dbid:account-1"));
    return {200, jsonBody(answer), {}};
}

// Gives "id1", "id2" and so on, with no repeats within one server. The caller must hold the mutex.
QString FakeCloudDrive::newId()
{
    return QStringLiteral("id%1").arg(m_nextId++);
}

QList<FakeCloudDrive::File> FakeCloudDrive::childrenOf(const QString& parent) const
{
    QList<File> children;
    for (const File& file : m_files)
        if (file.parent == parent)
            children.append(file);
    return children;
}

FakeCloudDrive::Response FakeCloudDrive::drive(const Request& request)
{
    const QString path = request.url.path();
    const QUrlQuery query(request.url);
    // The size is written as a string here, while the Dropbox entries carry it as a number.
    const auto fileJSON = [](const File& file) {
        return QJsonObject{{QStringLiteral("id"), file.id},
                           {QStringLiteral("name"), file.name},
                           {QStringLiteral("size"), QString::number(file.contents.size())},
                           {QStringLiteral("createdTime"), isoTime(file.created, true)},
                           {QStringLiteral("modifiedTime"), isoTime(file.modified, true)}};
    };
    if (path == QLatin1String("/drive/v3/about"))
        return {200,
                jsonBody({{QStringLiteral("user"),
                           QJsonObject{{QStringLiteral("emailAddress"), accountName()},
                                       {QStringLiteral("permissionId"), QStringLiteral("perm-1")}}}}),
                {}};
    // Only reserves an ID; no file exists until the client sends a create request with it.
    if (path == QLatin1String("/drive/v3/files/generateIds"))
        return {200, jsonBody({{QStringLiteral("ids"), QJsonArray{newId()}}}), {}};
    if (path == QLatin1String("/drive/v3/files") && request.method == "GET") {
        const QString q = query.queryItemValue(QStringLiteral("q"), QUrl::FullyDecoded);
        // The name and parent patterns let a backslash escape the next character, so an escaped
        // quote doesn't end the value early.
        static const QRegularExpression nameTerm(QStringLiteral("name = '((?:[^'\\\\]|\\\\.)*)'"));
        static const QRegularExpression parentTerm(QStringLiteral("'((?:[^'\\\\]|\\\\.)*)' in parents"));
        static const QRegularExpression typeTerm(QStringLiteral("mimeType = '([^']*)'"));
        const QRegularExpressionMatch name = nameTerm.match(q);
        const QRegularExpressionMatch parent = parentTerm.match(q);
        // The type's value isn't compared: any "mimeType = '...'" term selects folders, and a
        // query without one lists only files.
        const bool folders = typeTerm.match(q).hasMatch();
        QList<File> found;
        // The name is optional in the query. Without a parent term the captured text is empty,
        // which matches only entries whose parent is empty.
        for (const File& file : m_files)
            if (file.parent == parent.captured(1) && (!name.hasMatch() || file.name == name.captured(1)) &&
                file.folder == folders)
                found.append(file);
        // The map is ordered by ID as text, where "id10" comes before "id2", so the oldest-first
        // order has to be made here.
        std::sort(found.begin(), found.end(),
                  [](const File& a, const File& b) { return a.created < b.created; });
        QJsonArray listed;
        for (const File& file : found)
            listed.append(fileJSON(file));
        return {200, jsonBody({{QStringLiteral("files"), listed}}), {}};
    }
    if (path == QLatin1String("/drive/v3/files") && request.method == "POST") {
        // A JSON body on this path creates a folder under the ID the client sent; file contents go
        // through the upload path below.
        const QJsonObject metadata = QJsonDocument::fromJson(request.body).object();
        File folder{metadata.value(QStringLiteral("id")).toString(),
                    metadata.value(QStringLiteral("name")).toString(),
                    metadata.value(QStringLiteral("parents")).toArray().first().toString(),
                    true,
                    {},
                    QDateTime::currentDateTimeUtc(),
                    QDateTime::currentDateTimeUtc()};
        m_files.insert(folder.id, folder);
        return {200, jsonBody(fileJSON(folder)), {}};
    }
    // A multipart upload holds JSON metadata in its first part and the contents in its second.
    // Both are cut out by position, so binary contents come through unchanged.
    if (path == QLatin1String("/upload/drive/v3/files") && request.method == "POST") {
        const QByteArray type = request.headers.value("content-type");
        // The 9 is the length of "boundary=". A header ending in "boundary=abc" gives the
        // delimiter "--abc".
        const QByteArray boundary = "--" + type.mid(type.indexOf("boundary=") + 9);
        const QList<QByteArray> parts = request.body.split('\n');
        (void)parts;
        // Each part's headers end with a blank line, and the line break before a delimiter belongs
        // to the delimiter, not to the data. The closing delimiter is searched from the end of the
        // body.
        const qsizetype metaStart = request.body.indexOf("\r\n\r\n") + 4;
        const qsizetype metaEnd = request.body.indexOf("\r\n" + boundary, metaStart);
        const qsizetype dataStart = request.body.indexOf("\r\n\r\n", metaEnd) + 4;
        const qsizetype dataEnd = request.body.lastIndexOf("\r\n" + boundary + "--");
        const QJsonObject metadata =
            QJsonDocument::fromJson(request.body.mid(metaStart, metaEnd - metaStart)).object();
        File file{metadata.value(QStringLiteral("id")).toString(),
                  metadata.value(QStringLiteral("name")).toString(),
                  metadata.value(QStringLiteral("parents")).toArray().first().toString(),
                  false,
                  request.body.mid(dataStart, dataEnd - dataStart),
                  QDateTime::currentDateTimeUtc(),
                  QDateTime::currentDateTimeUtc()};
        // A second upload under the same ID is refused and the stored file left alone, so a
        // repeated request can't make a duplicate.
        if (file.id.isEmpty() || m_files.contains(file.id))
            return {409, {}, {}};
        m_files.insert(file.id, file);
        return {200, jsonBody(fileJSON(file)), {}};
    }
    // The first group tells an upload address from a plain one, the second is the file's ID. The
    // fixed paths were handled above, so what remains must name a stored file or gets 404.
    static const QRegularExpression filePath(QStringLiteral("^/(upload/)?drive/v3/files/([^/]+)$"));
    const QRegularExpressionMatch match = filePath.match(path);
    if (!match.hasMatch() || !m_files.contains(match.captured(2)))
        return {404, {}, {}};
    // A reference into the map, so the changes made for PATCH are stored at once. It must not be
    // used after the entry is removed.
    File& file = m_files[match.captured(2)];
    if (request.method == "GET" && query.queryItemValue(QStringLiteral("alt")) == QLatin1String("media"))
        return {200, file.contents, {}};
    // Only the upload form of the address replaces contents; a PATCH to the plain one falls
    // through to 400.
    if (request.method == "PATCH" && match.hasCaptured(1) && !match.captured(1).isEmpty()) {
        file.contents = request.body;
        file.modified = QDateTime::currentDateTimeUtc();
        ++file.revision;
        return {200, jsonBody(fileJSON(file)), {}};
    }
    if (request.method == "DELETE") {
        m_files.remove(match.captured(2));
        return {204, {}, {}};
    }
    return {400, {}, {}};
}

// Finds an entry by joining parent and name: parent "/Vault" and name "a.bin" match
// "/Vault/a.bin", and an empty parent matches "/a.bin". The result is a copy, so a change has to
// be inserted into the map again.
std::optional<FakeCloudDrive::File> FakeCloudDrive::dropboxFile(const QString& path) const
{
    for (const File& file : m_files)
        if ((file.parent + u'/' + file.name) == path || (file.parent.isEmpty() && u'/' + file.name == path))
            return file;
    return std::nullopt;
}

FakeCloudDrive::Response FakeCloudDrive::dropbox(const Request& request)
{
    const QString path = request.url.path();
    // When the request body is raw file contents, the JSON arguments come in a header; otherwise
    // the body itself is the JSON.
    const QJsonObject arguments = QJsonDocument::fromJson(request.headers.contains("dropbox-api-arg")
                                                              ? request.headers.value("dropbox-api-arg")
                                                              : request.body)
                                      .object();
    const QString target = arguments.value(QStringLiteral("path")).toString();
    const auto conflict = [](const char* summary) {
        return Response{409, jsonBody({{QStringLiteral("error_summary"), QString::fromLatin1(summary)}}), {}};
    };
    const auto entryJSON = [](const File& file) {
        return QJsonObject{
            {QStringLiteral(".tag"), file.folder ? QStringLiteral("folder") : QStringLiteral("file")},
            {QStringLiteral("name"), file.name},
            {QStringLiteral("size"), qint64(file.contents.size())},
            {QStringLiteral("server_modified"), isoTime(file.modified, false)},
            {QStringLiteral("rev"), QStringLiteral("%1r%2").arg(file.id).arg(file.revision)}};
    };
    // Looked up once for all the endpoints below. A request without a path gives an empty target,
    // which matches nothing because joined paths contain a slash.
    const std::optional<File> existing = dropboxFile(target);
    if (path == QLatin1String("/2/users/get_current_account"))
        return {200,
                jsonBody({{QStringLiteral("account_id"), QStringLiteral("dbid:account-1")},
                          {QStringLiteral("email"), accountName()}}),
                {}};
    if (path == QLatin1String("/2/files/get_metadata"))
        return existing ? Response{200, jsonBody(entryJSON(*existing)), {}} : conflict("path/not_found/.");
    if (path == QLatin1String("/2/files/create_folder_v2")) {
        if (existing)
            return conflict("path/conflict/folder/.");
        // The folder is stored with an empty parent and its path without the leading slash as
        // name, so "/Vault" becomes "Vault" and is found again under "/Vault".
        File folder{newId(),
                    target.mid(1),
                    {},
                    true,
                    {},
                    QDateTime::currentDateTimeUtc(),
                    QDateTime::currentDateTimeUtc()};
        m_files.insert(folder.id, folder);
        return {200, jsonBody({{QStringLiteral("metadata"), entryJSON(folder)}}), {}};
    }
    if (path == QLatin1String("/2/files/list_folder")) {
        if (!existing)
            return conflict("path/not_found/.");
        QJsonArray entries;
        // Children are matched by their parent's full path, the form in which an upload stores it.
        for (const File& file : childrenOf(target))
            entries.append(entryJSON(file));
        return {200,
                jsonBody({{QStringLiteral("entries"), entries},
                          {QStringLiteral("has_more"), false},
                          {QStringLiteral("cursor"), QStringLiteral("c")}}),
                {}};
    }
    if (path == QLatin1String("/2/files/download")) {
        if (!existing)
            return conflict("path/not_found/.");
        // The body is the file itself, so its metadata travels in a header.
        return {200, existing->contents, {{"Dropbox-API-Result", jsonBody(entryJSON(*existing))}}};
    }
    if (path == QLatin1String("/2/files/upload")) {
        const QString mode = arguments.value(QStringLiteral("mode")).toString();
        // Only "add" refuses to overwrite; with another mode an existing file is replaced.
        if (existing && mode == QLatin1String("add"))
            return conflict("path/conflict/file/.");
        // An existing file keeps its ID and creation time. For a new one, "/Vault/a.bin" is split
        // into name "a.bin" and parent "/Vault", and its revision starts at 1.
        File file = existing.value_or(File{newId(),
                                           target.section(u'/', -1),
                                           target.section(u'/', 0, -2),
                                           false,
                                           {},
                                           QDateTime::currentDateTimeUtc(),
                                           {}});
        if (existing)
            ++file.revision;
        file.contents = request.body;
        file.modified = QDateTime::currentDateTimeUtc();
        // Inserting under the same ID replaces the old entry, since the work was done on a copy.
        m_files.insert(file.id, file);
        return {200, jsonBody(entryJSON(file)), {}};
    }
    if (path == QLatin1String("/2/files/delete_v2")) {
        if (!existing)
            return conflict("path_lookup/not_found/.");
        const QString parentRev = arguments.value(QStringLiteral("parent_rev")).toString();
        // A delete may name the revision it expects. If the client sends "id3r1" after an upload
        // made it "id3r2", the file stays and a conflict is returned; without a revision the
        // delete goes ahead.
        if (!parentRev.isEmpty() && parentRev != entryJSON(*existing).value(QStringLiteral("rev")).toString())
            return conflict("path_write/conflict/file/.");
        m_files.remove(existing->id);
        return {200, jsonBody({{QStringLiteral("metadata"), entryJSON(*existing)}}), {}};
    }
    return {400, {}, {}};
}

} // namespace rr::test
