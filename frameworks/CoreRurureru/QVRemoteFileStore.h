#pragma once

#include "platform/foundation/AtomicFile.h"
#include "platform/foundation/Error.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <functional>
#include <optional>
#include <stop_token>

namespace rr {

// One file of a remote folder. The revision tells two versions of one name apart.
struct QVRemoteFile {
    QString name;
    qint64 size = 0;
    QDateTime modified;
    QByteArray revision;
};

// One flat remote folder that the file transports sync through (a shared local folder, a cloud
// drive). Every call blocks and runs on the sync run's thread; a stop request ends a long one.
class QVRemoteFileStore {
  public:
    static inline const QString ErrorDomain = QStringLiteral("QVRemoteFileStoreErrorDomain");
    enum ErrorCode : int {
        ErrorAlreadyExists = 1,
        ErrorTooLarge = 2,
    };

    // Told the revision a file will have before it can appear under its name: whoever notes it
    // then knows the file whenever the run stops.
    using Staged = std::function<void(const QByteArray& revision)>;

    virtual ~QVRemoteFileStore() = default;

    // The remote's key in this vault's bookkeeping.
    virtual QString identifier() const = 0;
    // Where a file lives, for messages.
    virtual QString location(const QString& name) const = 0;
    // Refuses a store that names no usable place.
    virtual bool isUsable(Error* error) const = 0;
    virtual bool hasFolder(std::stop_token cancel) = 0;
    virtual bool ensureFolder(std::stop_token cancel, Error* error) = 0;
    // Finishes or undoes a replacement an earlier run left half done.
    virtual void recover(std::stop_token cancel) { (void)cancel; }
    // storeNow receives the store's own clock, which file ages are taken against.
    virtual std::optional<QList<QVRemoteFile>> list(QDateTime* storeNow, std::stop_token cancel,
                                                    Error* error) = 0;
    // Refuses (ErrorTooLarge) a file above maxBytes without reading it whole.
    virtual std::optional<QByteArray> get(const QString& name, qint64 maxBytes, std::stop_token cancel,
                                          Error* error) = 0;
    // The same into a local file, which a store may fill piece by piece rather than in one buffer.
    virtual bool download(const QString& name, qint64 maxBytes, const QString& localPath,
                          std::stop_token cancel, Error* error)
    {
        const std::optional<QByteArray> contents = get(name, maxBytes, cancel, error);
        return contents && AtomicFile::write(localPath, *contents, error);
    }
    // Atomic between devices: nullopt with ErrorAlreadyExists when the name is taken.
    virtual std::optional<QVRemoteFile> putIfAbsent(const QString& name, const QByteArray& contents,
                                                    std::stop_token cancel, Error* error,
                                                    const Staged& staged = {}) = 0;
    // Readers see the old contents or the new, never none.
    virtual bool replace(const QString& name, const QByteArray& contents, std::stop_token cancel,
                         Error* error) = 0;
    // Makes the file younger without changing it.
    virtual std::optional<QVRemoteFile> touch(const QString& name, std::stop_token cancel, Error* error,
                                              const Staged& staged = {}) = 0;
    // With a revision, removes the file only while it is still that version.
    virtual bool remove(const QString& name, std::stop_token cancel, Error* error,
                        const QByteArray& revision = {}) = 0;

    static bool isAlreadyExists(const Error& error)
    {
        return error.domain() == ErrorDomain && error.code() == ErrorAlreadyExists;
    }
};

} // namespace rr
