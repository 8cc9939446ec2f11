/*
 * Keeps the sync files in one Google Drive folder and makes Drive's id-based files behave like
 * files with unique names. Drive allows several files of one name, so lookups list all matches
 * oldest first and the first one counts as the file. Reads and writes go from named() through
 * inFolder() and folderId() to query(), which runs the search; the id found there then addresses
 * the file. Folder and file creation list again afterwards, so that devices racing each other
 * settle on the same oldest entry. m_mutex guards the service address and the cached folder id.
 */
#include "frameworks/CoreRurureru/transports/QVDriveFileStore.h"

#include "platform/foundation/Localization.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QUrlQuery>

namespace rr {

namespace {

const QString kFolderType = QStringLiteral("application/vnd.google-apps.folder");
// Drive returns just the fields asked for. fileFrom() and created() read from this set, so a field
// they come to need must be added here too.
const QString kFileFields = QStringLiteral("id,name,size,modifiedTime,createdTime");
// Limit for one page of a listing, 16,777,216 bytes, not for the listing as a whole.
constexpr qint64 kListMaxBytes = 16LL * 1024 * 1024;

// A value inside a Drive query's quotes.
QString quoted(const QString& value)
{
    QString escaped = value;
    // Backslashes are doubled first; the other way round, the backslash added before a quote would
    // be doubled too and the quote would end the string. For example, it's becomes 'it\'s'.
    escaped.replace(u'\\', QStringLiteral("\\\\")).replace(u'\'', QStringLiteral("\\'"));
    return u'\'' + escaped + u'\'';
}

QVRemoteFile fileFrom(const QJsonObject& object)
{
    QVRemoteFile file;
    file.name = object.value(QStringLiteral("name")).toString();
    // Drive sends the size as a JSON string, hence the detour through toString(). A missing size,
    // as for a folder, reads as 0.
    file.size = object.value(QStringLiteral("size")).toString().toLongLong();
    file.modified =
        QDateTime::fromString(object.value(QStringLiteral("modifiedTime")).toString(), Qt::ISODateWithMs);
    // The revision is the Drive file id. It goes back into request addresses and tells this
    // device's own upload from another's.
    file.revision = object.value(QStringLiteral("id")).toString().toLatin1();
    return file;
}

QDateTime created(const QJsonObject& object)
{
    return QDateTime::fromString(object.value(QStringLiteral("createdTime")).toString(), Qt::ISODateWithMs);
}

} // namespace

void QVDriveFileStore::setServiceURL(const QUrl& url)
{
    std::lock_guard lock(m_mutex);
    // A folder id means something only to the service that gave it out, so a new address drops it
    // and the next call looks the folder up again.
    if (url != m_serviceURL)
        m_folderId.clear();
    m_serviceURL = url;
}

QString QVDriveFileStore::serviceName() const
{
    return L("Google Drive");
}

// Without an account this is just "drive:", which is the same for everyone; isUsable() refuses to
// go on in that state.
QString QVDriveFileStore::identifier() const
{
    const std::optional<QVOAuthClient::Account> account = m_oauth.account();
    return QStringLiteral("drive:") + (account ? account->identifier : QString());
}

QString QVDriveFileStore::location(const QString& name) const
{
    return QStringLiteral("Google Drive/%1/%2").arg(FolderName, name);
}

QUrl QVDriveFileStore::url(const QString& path, const QList<QPair<QString, QString>>& query) const
{
    std::lock_guard lock(m_mutex);
    QUrl address = m_serviceURL;
    // Drops one trailing slash of the base path, since path brings its own: "/base/" and
    // "/drive/v3/files" give "/base/drive/v3/files".
    address.setPath(address.path().chopped(address.path().endsWith(u'/') ? 1 : 0) + path);
    QUrlQuery items;
    // Values are encoded before QUrlQuery sees them, because it leaves a plus sign as it is and
    // servers tend to read that as a space. The value "a+b" goes out as a%2Bb.
    for (const auto& [name, value] : query)
        items.addQueryItem(name, QString::fromLatin1(QUrl::toPercentEncoding(value)));
    address.setQuery(items.query(QUrl::FullyEncoded), QUrl::StrictMode);
    return address;
}

std::optional<QVOAuthClient::Account> QVDriveFileStore::fetchAccount(std::stop_token cancel, Error* error)
{
    QVHttpClient::Request request;
    request.url = url(QStringLiteral("/drive/v3/about"),
                      {{QStringLiteral("fields"), QStringLiteral("user(emailAddress,permissionId)")}});
    const std::optional<QVHttpClient::Response> response = call(request, cancel, error);
    if (!response)
        return std::nullopt;
    const QJsonObject user = json(*response).value(QStringLiteral("user")).toObject();
    QVOAuthClient::Account account{user.value(QStringLiteral("permissionId")).toString(),
                                   user.value(QStringLiteral("emailAddress")).toString()};
    // A 200 without a permissionId also fails, because that id is the account's identifier and an
    // empty one would make the account unusable.
    if (response->status != 200 || account.identifier.isEmpty()) {
        failed(error, unexpected(*response, L("Loading the Google Drive account")));
        return std::nullopt;
    }
    return account;
}

// Collects all pages of a search before returning; if one page fails, the whole call fails, so
// callers do not mistake a partial list for a complete one.
std::optional<QList<QVRemoteFile>> QVDriveFileStore::query(const QString& q, QDateTime* storeNow,
                                                           std::stop_token cancel, Error* error)
{
    QList<QVRemoteFile> files;
    QList<QDateTime> createdTimes;
    QString pageToken;
    do {
        QList<QPair<QString, QString>> items{
            {QStringLiteral("q"), q},
            {QStringLiteral("fields"), QStringLiteral("nextPageToken,files(%1)").arg(kFileFields)},
            {QStringLiteral("orderBy"), QStringLiteral("createdTime")},
            {QStringLiteral("pageSize"), QStringLiteral("1000")},
            {QStringLiteral("spaces"), QStringLiteral("drive")}};
        if (!pageToken.isEmpty())
            items.append({QStringLiteral("pageToken"), pageToken});
        QVHttpClient::Request request;
        request.url = url(QStringLiteral("/drive/v3/files"), items);
        request.maxBytes = kListMaxBytes;
        const std::optional<QVHttpClient::Response> response = call(request, cancel, error);
        if (!response)
            return std::nullopt;
        if (response->status != 200) {
            failed(error, unexpected(*response, L("Listing the Google Drive folder")));
            return std::nullopt;
        }
        // Read from the service's Date header, so times can be compared by its clock and not the
        // device's. Each page overwrites the value, and a missing header leaves an invalid date.
        if (storeNow)
            *storeNow = QDateTime::fromString(QString::fromLatin1(response->header("Date")), Qt::RFC2822Date);
        const QJsonObject answer = json(*response);
        for (const QJsonValue& value : answer.value(QStringLiteral("files")).toArray()) {
            files.append(fileFrom(value.toObject()));
            createdTimes.append(created(value.toObject()));
        }
        // Absent on the last page, which reads as an empty string and ends the loop.
        pageToken = answer.value(QStringLiteral("nextPageToken")).toString();
    } while (!pageToken.isEmpty());
    // Oldest first, ties by id: every device sees the same order.
    QList<qsizetype> order(files.size());
    for (qsizetype i = 0; i < order.size(); ++i)
        order[i] = i;
    // Sorts indexes, because the creation times are in a separate list with matching positions.
    // Ids c, b, a created at 10:05, 10:01, 10:01 give the order 2, 1, 0, and so a, b, c.
    std::stable_sort(order.begin(), order.end(), [&](qsizetype a, qsizetype b) {
        if (createdTimes[a] != createdTimes[b])
            return createdTimes[a] < createdTimes[b];
        return files[a].revision < files[b].revision;
    });
    QList<QVRemoteFile> sorted;
    for (qsizetype i : order)
        sorted.append(files[i]);
    return sorted;
}

// Has three outcomes: nothing when a request failed, an empty string when there is no folder,
// otherwise its id. Only a found id is cached, so a missing folder is looked up again next time.
std::optional<QString> QVDriveFileStore::folderId(bool create, std::stop_token cancel, Error* error)
{
    {
        // Held just for the cached id; the requests below go through url(), which takes m_mutex
        // itself.
        std::lock_guard lock(m_mutex);
        if (!m_folderId.isEmpty())
            return m_folderId;
    }
    const QString q = QStringLiteral("name = %1 and mimeType = %2 and 'root' in parents and trashed = false")
                          .arg(quoted(FolderName), quoted(kFolderType));
    std::optional<QList<QVRemoteFile>> folders = query(q, nullptr, cancel, error);
    if (!folders)
        return std::nullopt;
    if (folders->isEmpty() && create) {
        // The id is fetched before the folder is made, so that this device can recognise its own
        // folder in the listing that follows.
        const std::optional<QByteArray> id = newId(cancel, error);
        if (!id || !this->create(*id, FolderName, QStringLiteral("root"), nullptr, cancel, error))
            return std::nullopt;
        // Two devices may make the folder at once: all of them use the oldest.
        folders = query(q, nullptr, cancel, error);
        if (!folders)
            return std::nullopt;
        // Starts at 1 because entry 0 is the one kept. If the listing is A, B, the device that
        // made B deletes B and the one that made A deletes nothing. Each removes just its own
        // folder, and a failed delete is ignored since the first entry is used anyway.
        for (qsizetype i = 1; i < folders->size(); ++i)
            if (folders->at(i).revision == *id)
                deleteId(*id, cancel, nullptr);
    }
    if (folders->isEmpty())
        return QString();
    std::lock_guard lock(m_mutex);
    m_folderId = QString::fromLatin1(folders->first().revision);
    return m_folderId;
}

// False means either that there is no folder or that the lookup failed; the error is dropped.
bool QVDriveFileStore::hasFolder(std::stop_token cancel)
{
    const std::optional<QString> id = folderId(false, cancel, nullptr);
    return id && !id->isEmpty();
}

bool QVDriveFileStore::ensureFolder(std::stop_token cancel, Error* error)
{
    const std::optional<QString> id = folderId(true, cancel, error);
    return id && !id->isEmpty();
}

std::optional<QList<QVRemoteFile>> QVDriveFileStore::inFolder(const QString& terms, QDateTime* storeNow,
                                                              std::stop_token cancel, Error* error)
{
    const std::optional<QString> folder = folderId(false, cancel, error);
    if (!folder)
        return std::nullopt;
    // A folder that does not exist yet counts as an empty one, not as an error. No listing is made
    // then, so storeNow keeps its old value.
    if (folder->isEmpty())
        return QList<QVRemoteFile>();
    // terms must be empty or end in "and ", as the folder condition is joined straight onto it.
    return query(terms + QStringLiteral("%1 in parents and trashed = false").arg(quoted(*folder)), storeNow,
                 cancel, error);
}

std::optional<QList<QVRemoteFile>> QVDriveFileStore::list(QDateTime* storeNow, std::stop_token cancel,
                                                          Error* error)
{
    return inFolder({}, storeNow, cancel, error);
}

// Can return several files of the same name, oldest first. Callers take the first as the file; the
// later ones are duplicates.
std::optional<QList<QVRemoteFile>> QVDriveFileStore::named(const QString& name, std::stop_token cancel,
                                                           Error* error)
{
    return inFolder(QStringLiteral("name = %1 and ").arg(quoted(name)), nullptr, cancel, error);
}

std::optional<QByteArray> QVDriveFileStore::get(const QString& name, qint64 maxBytes, std::stop_token cancel,
                                                Error* error)
{
    const std::optional<QList<QVRemoteFile>> files = named(name, cancel, error);
    if (!files)
        return std::nullopt;
    if (files->isEmpty()) {
        failed(error, Error(ErrorDomain, 0, L("Download failed"), L("%1 is not there").arg(location(name))));
        return std::nullopt;
    }
    // Refuses by the listed size before downloading anything. fetch() applies the same limit to
    // the download itself, in case the file has grown or was listed without a size.
    if (files->first().size > maxBytes) {
        failed(error, Error(ErrorDomain, ErrorTooLarge, L("Download failed"),
                            L("%1 is larger than expected").arg(location(name))));
        return std::nullopt;
    }
    QVHttpClient::Request request;
    // alt=media asks for the contents; without it Drive answers with the file's metadata.
    request.url = url(QStringLiteral("/drive/v3/files/") + QString::fromLatin1(files->first().revision),
                      {{QStringLiteral("alt"), QStringLiteral("media")}});
    return fetch(request, name, maxBytes, cancel, error);
}

// Has Drive hand out an id before the upload, so the caller knows it even if the answer to the
// upload is lost.
std::optional<QByteArray> QVDriveFileStore::newId(std::stop_token cancel, Error* error)
{
    QVHttpClient::Request request;
    request.url = url(
        QStringLiteral("/drive/v3/files/generateIds"),
        {{QStringLiteral("count"), QStringLiteral("1")}, {QStringLiteral("space"), QStringLiteral("drive")}});
    const std::optional<QVHttpClient::Response> response = call(request, cancel, error);
    if (!response)
        return std::nullopt;
    const QJsonArray ids = json(*response).value(QStringLiteral("ids")).toArray();
    if (response->status != 200 || ids.isEmpty() || ids.first().toString().isEmpty()) {
        failed(error, unexpected(*response, L("Uploading to Google Drive")));
        return std::nullopt;
    }
    return ids.first().toString().toLatin1();
}

// Null contents make a folder, while a non-null empty array makes an empty file. The metadata
// carries an id from newId(), so the new entry gets an id known beforehand.
std::optional<QVRemoteFile> QVDriveFileStore::create(const QByteArray& id, const QString& name,
                                                     const QString& parent, const QByteArray* contents,
                                                     std::stop_token cancel, Error* error)
{
    QJsonObject metadata{{QStringLiteral("id"), QString::fromLatin1(id)},
                         {QStringLiteral("name"), name},
                         {QStringLiteral("parents"), QJsonArray{parent}}};
    QVHttpClient::Request request;
    request.method = "POST";
    if (!contents) {
        metadata.insert(QStringLiteral("mimeType"), kFolderType);
        request.url = url(QStringLiteral("/drive/v3/files"), {{QStringLiteral("fields"), kFileFields}});
        request.headers = {{"Content-Type", "application/json; charset=UTF-8"}};
        request.body = QJsonDocument(metadata).toJson(QJsonDocument::Compact);
    } else {
        const QByteArray boundary = "rurureru-" + id;
        request.url = url(QStringLiteral("/upload/drive/v3/files"),
                          {{QStringLiteral("uploadType"), QStringLiteral("multipart")},
                           {QStringLiteral("fields"), kFileFields}});
        request.headers = {{"Content-Type", "multipart/related; boundary=" + boundary}};
        // Two parts in one request, the metadata first and then the raw bytes. The line break
        // before each boundary belongs to the boundary, so the stored contents gain no bytes; the
        // final two dashes close the body.
        request.body = "--" + boundary + "\r\nContent-Type: application/json; charset=UTF-8\r\n\r\n" +
                       QJsonDocument(metadata).toJson(QJsonDocument::Compact) + "\r\n--" + boundary +
                       "\r\nContent-Type: application/octet-stream\r\n\r\n" + *contents + "\r\n--" +
                       boundary + "--";
    }
    const std::optional<QVHttpClient::Response> response = call(request, cancel, error);
    if (!response)
        return std::nullopt;
    if (response->status != 200) {
        failed(error, unexpected(*response, L("Uploading %1").arg(name)));
        return std::nullopt;
    }
    return fileFrom(json(*response));
}

// Creates the file only if the name is free. A search and an upload are separate requests, so it
// looks before uploading and again afterwards.
std::optional<QVRemoteFile> QVDriveFileStore::putIfAbsent(const QString& name, const QByteArray& contents,
                                                          std::stop_token cancel, Error* error,
                                                          const Staged& staged)
{
    const std::optional<QString> folder = folderId(true, cancel, error);
    if (!folder)
        return std::nullopt;
    const std::optional<QList<QVRemoteFile>> before = named(name, cancel, error);
    if (!before)
        return std::nullopt;
    if (!before->isEmpty()) {
        failed(error, alreadyExists(location(name)));
        return std::nullopt;
    }
    const std::optional<QByteArray> id = newId(cancel, error);
    if (!id)
        return std::nullopt;
    // Called before the upload, so the caller holds the id even when create() or the second
    // listing fails and the file may already be on Drive.
    if (staged)
        staged(*id);
    const std::optional<QVRemoteFile> made = create(*id, name, *folder, &contents, cancel, error);
    if (!made)
        return std::nullopt;
    // Another device may have put one of this name meanwhile: the oldest stays, the others go.
    const std::optional<QList<QVRemoteFile>> after = named(name, cancel, error);
    if (!after)
        return std::nullopt;
    // If A and B upload together and A is older, both list A, B: A's device finds its own id first
    // and succeeds, while B's deletes B and reports that the file exists. An empty listing counts
    // as success.
    if (!after->isEmpty() && after->first().revision != *id) {
        deleteId(*id, cancel, nullptr);
        failed(error, alreadyExists(location(name)));
        return std::nullopt;
    }
    return made;
}

bool QVDriveFileStore::replace(const QString& name, const QByteArray& contents, std::stop_token cancel,
                               Error* error)
{
    const std::optional<QList<QVRemoteFile>> files = named(name, cancel, error);
    if (!files)
        return false;
    if (files->isEmpty()) {
        // Kept apart from the caller's error, because losing the race to create the file is no
        // failure here: the name now exists, so the call starts over and overwrites that file.
        Error putError;
        if (putIfAbsent(name, contents, cancel, &putError))
            return true;
        if (!isAlreadyExists(putError))
            return failed(error, putError);
        return replace(name, contents, cancel, error);
    }
    // Uploads new contents into the oldest file of that name. Its id, name and folder stay, so
    // other devices find it as before.
    QVHttpClient::Request request;
    request.method = "PATCH";
    request.url = url(
        QStringLiteral("/upload/drive/v3/files/") + QString::fromLatin1(files->first().revision),
        {{QStringLiteral("uploadType"), QStringLiteral("media")}, {QStringLiteral("fields"), kFileFields}});
    request.headers = {{"Content-Type", "application/octet-stream"}};
    request.body = contents;
    const std::optional<QVHttpClient::Response> response = call(request, cancel, error);
    if (!response)
        return false;
    if (response->status != 200)
        return failed(error, unexpected(*response, L("Uploading %1").arg(name)));
    return true;
}

std::optional<QVRemoteFile> QVDriveFileStore::touch(const QString& name, std::stop_token cancel, Error* error,
                                                    const Staged& staged)
{
    // Writing the same contents again makes Drive date the file by its own clock.
    const std::optional<QByteArray> contents = get(name, 1024 * 1024, cancel, error);
    // Skipped when the download failed, so that the error from get() is the one the caller sees.
    const std::optional<QList<QVRemoteFile>> files = contents ? named(name, cancel, error) : std::nullopt;
    if (!files || files->isEmpty())
        return std::nullopt;
    if (staged)
        staged(files->first().revision);
    if (!replace(name, *contents, cancel, error))
        return std::nullopt;
    return files->first();
}

bool QVDriveFileStore::deleteId(const QByteArray& id, std::stop_token cancel, Error* error)
{
    QVHttpClient::Request request;
    request.method = "DELETE";
    request.url = url(QStringLiteral("/drive/v3/files/") + QString::fromLatin1(id));
    const std::optional<QVHttpClient::Response> response = call(request, cancel, error);
    if (!response)
        return false;
    // 404 counts as success: the file is already gone, which is what was wanted, for instance when
    // another device deleted it first.
    if (response->status != 204 && response->status != 200 && response->status != 404)
        return failed(error, unexpected(*response, L("Deleting a file")));
    return true;
}

bool QVDriveFileStore::remove(const QString& name, std::stop_token cancel, Error* error,
                              const QByteArray& revision)
{
    const std::optional<QList<QVRemoteFile>> files = named(name, cancel, error);
    if (!files)
        return false;
    // Without a revision the goal is that no file of this name remains, so finding none is a
    // success. With one, a matching file has to be found.
    bool removed = revision.isEmpty();
    // With files x and y, revision y deletes just y, revision z deletes nothing and fails below,
    // and no revision deletes both. A failed delete ends the loop, and files deleted before it
    // stay deleted.
    for (const QVRemoteFile& file : *files) {
        if (!revision.isEmpty() && file.revision != revision)
            continue;
        if (!deleteId(file.revision, cancel, error))
            return false;
        removed = true;
    }
    if (!removed)
        return failed(error, Error(ErrorDomain, 0, L("The file changed"),
                                   L("%1 is no longer the version that was meant").arg(location(name))));
    return true;
}

} // namespace rr
