/*
 * Turns file operations on one Dropbox folder into HTTP calls. Metadata calls go through rpc to
 * the API host with JSON arguments in the body, while downloads and uploads go to the content host
 * with their arguments in a header. putIfAbsent, replace and touch all end in upload and differ in
 * the write mode they pass. A missing response ends the operation at once; a response is then
 * judged by its status, and for 409 by the start of its error summary, since some conflicts count
 * as success. The mutex guards only the two base addresses.
 */
#include "frameworks/CoreRurureru/transports/QVDropboxFileStore.h"

#include "platform/foundation/Localization.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace rr {

namespace {

QUrl withPath(QUrl base, const QString& path)
{
    base.setPath(base.path().chopped(base.path().endsWith(u'/') ? 1 : 0) + path);
    return base;
}

// Reads one file's metadata, as found in a listing entry or an upload's answer. Absent fields
// become an empty name, size 0 or an invalid date without an error, so callers check the status
// first.
QVRemoteFile fileFrom(const QJsonObject& object)
{
    QVRemoteFile file;
    file.name = object.value(QStringLiteral("name")).toString();
    file.size = object.value(QStringLiteral("size")).toInteger();
    file.modified =
        QDateTime::fromString(object.value(QStringLiteral("server_modified")).toString(), Qt::ISODate);
    file.revision = object.value(QStringLiteral("rev")).toString().toLatin1();
    return file;
}

// The error's tag path of a 409 answer ("path/conflict/file").
QString errorSummary(const QVHttpClient::Response& response)
{
    // A body that is not JSON gives an empty string, which matches none of the prefixes the
    // callers test, so such an answer ends as an unexpected one.
    return QJsonDocument::fromJson(response.body).object().value(QStringLiteral("error_summary")).toString();
}

// The header form of the arguments: JSON in ASCII only.
QByteArray headerJSON(const QJsonObject& arguments)
{
    const QString text = QString::fromUtf8(QJsonDocument(arguments).toJson(QJsonDocument::Compact));
    QByteArray ascii;
    for (const QChar c : text)
        ascii += c.unicode() < 0x80
                     ? QByteArray(1, char(c.unicode()))
                     : QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0')).toLatin1();
    return ascii;
}

} // namespace

void QVDropboxFileStore::setServiceURLs(const QUrl& api, const QUrl& content)
{
    // The same lock is taken by apiURL and contentURL, so the addresses may change while other
    // threads build requests. Those two return a finished copy, and no request runs with the lock
    // held.
    std::lock_guard lock(m_mutex);
    m_api = api;
    m_content = content;
}

QUrl QVDropboxFileStore::apiURL(const QString& path) const
{
    std::lock_guard lock(m_mutex);
    return withPath(m_api, path);
}

QUrl QVDropboxFileStore::contentURL(const QString& path) const
{
    std::lock_guard lock(m_mutex);
    return withPath(m_content, path);
}

QString QVDropboxFileStore::serviceName() const
{
    return L("Dropbox");
}

QString QVDropboxFileStore::identifier() const
{
    const std::optional<QVOAuthClient::Account> account = m_oauth.account();
    // The account id keeps two Dropbox accounts apart; with no account known, the result is just
    // "dropbox:".
    return QStringLiteral("dropbox:") + (account ? account->identifier : QString());
}

QString QVDropboxFileStore::location(const QString& name) const
{
    // FolderPath brings its own leading slash, giving "Dropbox/Rurureru/name". Both values go into
    // one arg call, so a "%2" inside a name is not taken for a placeholder.
    return QStringLiteral("Dropbox%1/%2").arg(FolderPath, name);
}

std::optional<QVHttpClient::Response> QVDropboxFileStore::rpc(const QString& endpoint,
                                                              const QJsonObject& arguments,
                                                              std::stop_token cancel, Error* error,
                                                              qint64 maxBytes)
{
    QVHttpClient::Request request;
    request.method = "POST";
    request.url = apiURL(QStringLiteral("/2/") + endpoint);
    request.headers = {{"Content-Type", "application/json"}};
    // An endpoint without parameters expects the JSON value null, whereas an empty object would be
    // written as "{}".
    request.body =
        arguments.isEmpty() ? QByteArray("null") : QJsonDocument(arguments).toJson(QJsonDocument::Compact);
    request.maxBytes = maxBytes;
    return call(request, cancel, error);
}

std::optional<QVOAuthClient::Account> QVDropboxFileStore::fetchAccount(std::stop_token cancel, Error* error)
{
    const std::optional<QVHttpClient::Response> response =
        rpc(QStringLiteral("users/get_current_account"), {}, cancel, error);
    if (!response)
        return std::nullopt;
    const QJsonObject answer = json(*response);
    QVOAuthClient::Account account{answer.value(QStringLiteral("account_id")).toString(),
                                   answer.value(QStringLiteral("email")).toString()};
    // A 200 without an account id counts as a failure too, since identifier() is built from that
    // id.
    if (response->status != 200 || account.identifier.isEmpty()) {
        failed(error, unexpected(*response, L("Loading the Dropbox account")));
        return std::nullopt;
    }
    return account;
}

bool QVDropboxFileStore::hasFolder(std::stop_token cancel)
{
    // Passes no error, so a network failure and a missing folder both come back as false; false
    // alone does not prove that the folder is absent.
    const std::optional<QVHttpClient::Response> response =
        rpc(QStringLiteral("files/get_metadata"), {{QStringLiteral("path"), FolderPath}}, cancel, nullptr);
    return response && response->status == 200;
}

bool QVDropboxFileStore::ensureFolder(std::stop_token cancel, Error* error)
{
    // With autorename on, Dropbox would answer a taken name by making a second folder under
    // another name, and devices would no longer share one.
    const std::optional<QVHttpClient::Response> response =
        rpc(QStringLiteral("files/create_folder_v2"),
            {{QStringLiteral("path"), FolderPath}, {QStringLiteral("autorename"), false}}, cancel, error);
    if (!response)
        return false;
    // Made by another device meanwhile: just as good.
    if (response->status == 200 ||
        (response->status == 409 && errorSummary(*response).startsWith(u"path/conflict")))
        return true;
    return failed(error, unexpected(*response, L("Creating the Dropbox folder")));
}

std::optional<QList<QVRemoteFile>> QVDropboxFileStore::list(QDateTime* storeNow, std::stop_token cancel,
                                                            Error* error)
{
    // Collects across pages. If a later page fails, the files gathered so far are dropped and the
    // caller gets nothing, never a partial list that looks complete.
    QList<QVRemoteFile> files;
    std::optional<QVHttpClient::Response> response =
        rpc(QStringLiteral("files/list_folder"), {{QStringLiteral("path"), FolderPath}}, cancel, error,
            16 * 1024 * 1024);
    while (true) {
        if (!response)
            return std::nullopt;
        // A folder not made yet lists as empty instead of failing. On the first page this leaves
        // storeNow untouched, so the caller cannot count on it being set.
        if (response->status == 409 && errorSummary(*response).startsWith(u"path/not_found"))
            return files;
        if (response->status != 200) {
            failed(error, unexpected(*response, L("Listing the Dropbox folder")));
            return std::nullopt;
        }
        // Takes the time from the server's own Date header, so that it can be compared with
        // server_modified without trusting the local clock. Each page overwrites it, and a missing
        // header gives an invalid date.
        if (storeNow)
            *storeNow = QDateTime::fromString(QString::fromLatin1(response->header("Date")), Qt::RFC2822Date);
        const QJsonObject answer = json(*response);
        // Entries also come tagged as folders or deleted items; only files are kept.
        for (const QJsonValue& entry : answer.value(QStringLiteral("entries")).toArray())
            if (entry.toObject().value(QStringLiteral(".tag")).toString() == QLatin1String("file"))
                files.append(fileFrom(entry.toObject()));
        if (!answer.value(QStringLiteral("has_more")).toBool())
            return files;
        // The cursor stands for the folder and the position reached, so the path is not sent
        // again. The new response goes through the same checks at the top of the loop.
        response = rpc(QStringLiteral("files/list_folder/continue"),
                       {{QStringLiteral("cursor"), answer.value(QStringLiteral("cursor")).toString()}},
                       cancel, error, 16 * 1024 * 1024);
    }
}

std::optional<QByteArray> QVDropboxFileStore::get(const QString& name, qint64 maxBytes,
                                                  std::stop_token cancel, Error* error)
{
    QVHttpClient::Request request;
    request.method = "POST";
    request.url = contentURL(QStringLiteral("/2/files/download"));
    // The path travels in a header here, so a name with non-ASCII letters has to go through
    // headerJSON.
    request.headers = {{"Dropbox-API-Arg", headerJSON({{QStringLiteral("path"), FolderPath + u'/' + name}})}};
    return fetch(request, name, maxBytes, cancel, error);
}

std::optional<QVRemoteFile> QVDropboxFileStore::upload(const QString& name, const QByteArray& contents,
                                                       const QJsonValue& mode, std::stop_token cancel,
                                                       Error* error)
{
    QVHttpClient::Request request;
    request.method = "POST";
    request.url = contentURL(QStringLiteral("/2/files/upload"));
    // strict_conflict makes "add" refuse a taken name even when the contents are identical.
    // Without it, two devices putting the same bytes could both be told they had succeeded. With
    // autorename off, a clash is reported instead of being stored under another name, and mute
    // keeps the user's Dropbox clients from announcing each change.
    request.headers = {{"Content-Type", "application/octet-stream"},
                       {"Dropbox-API-Arg", headerJSON({{QStringLiteral("path"), FolderPath + u'/' + name},
                                                       {QStringLiteral("mode"), mode},
                                                       {QStringLiteral("autorename"), false},
                                                       {QStringLiteral("strict_conflict"), true},
                                                       {QStringLiteral("mute"), true}})}};
    request.body = contents;
    const std::optional<QVHttpClient::Response> response = call(request, cancel, error);
    if (!response)
        return std::nullopt;
    // Gives a taken name its own error, so that callers can tell it from other failures; a 409 for
    // another cause falls through to the general one.
    if (response->status == 409 && errorSummary(*response).startsWith(u"path/conflict")) {
        failed(error, alreadyExists(location(name)));
        return std::nullopt;
    }
    if (response->status != 200) {
        failed(error, unexpected(*response, L("Uploading %1").arg(name)));
        return std::nullopt;
    }
    return fileFrom(json(*response));
}

std::optional<QVRemoteFile> QVDropboxFileStore::putIfAbsent(const QString& name, const QByteArray& contents,
                                                            std::stop_token cancel, Error* error,
                                                            const Staged& staged)
{
    // Dropbox names the revision only once the file is there.
    const std::optional<QVRemoteFile> file = upload(name, contents, QStringLiteral("add"), cancel, error);
    // Runs after the upload and only on success, so a caller cannot use it here to note the
    // revision before the file exists.
    if (file && staged)
        staged(file->revision);
    return file;
}

bool QVDropboxFileStore::replace(const QString& name, const QByteArray& contents, std::stop_token cancel,
                                 Error* error)
{
    // Overwrites whatever revision is there, and creates the file if there is none.
    return upload(name, contents, QStringLiteral("overwrite"), cancel, error).has_value();
}

std::optional<QVRemoteFile> QVDropboxFileStore::touch(const QString& name, std::stop_token cancel,
                                                      Error* error, const Staged& staged)
{
    // Renews the file by downloading it and uploading the same bytes, with 1 MiB as the limit for
    // the download. If that yields nothing, nothing is uploaded.
    const std::optional<QByteArray> contents = get(name, 1024 * 1024, cancel, error);
    if (!contents)
        return std::nullopt;
    const std::optional<QVRemoteFile> file =
        upload(name, *contents, QStringLiteral("overwrite"), cancel, error);
    if (file && staged)
        staged(file->revision);
    return file;
}

bool QVDropboxFileStore::remove(const QString& name, std::stop_token cancel, Error* error,
                                const QByteArray& revision)
{
    QJsonObject arguments{{QStringLiteral("path"), FolderPath + u'/' + name}};
    // fileFrom stored the revision as Latin-1 bytes, and this turns it back the same way.
    if (!revision.isEmpty())
        arguments.insert(QStringLiteral("parent_rev"), QString::fromLatin1(revision));
    const std::optional<QVHttpClient::Response> response =
        rpc(QStringLiteral("files/delete_v2"), arguments, cancel, error);
    if (!response)
        return false;
    if (response->status == 200)
        return true;
    // A file already gone counts as removed only when no revision was named. With one, the caller
    // asked about a particular version, so its absence is reported as an error.
    if (response->status == 409 && errorSummary(*response).startsWith(u"path_lookup/not_found") &&
        revision.isEmpty())
        return true;
    return failed(error, unexpected(*response, L("Deleting %1").arg(name)));
}

} // namespace rr
