#pragma once

#include "frameworks/CoreRurureru/QVRemoteFileStore.h"

#include <QString>
#include <functional>

namespace rr {

// The shards folder inside a folder the user chose, as a remote file store. Taking a name is
// atomic between devices that reach the folder; a file's revision is its inode and modification
// time, its age comes from the local clock.
class QVLocalFolderStore : public QVRemoteFileStore {
  public:
    // link(2), or what stands in for it: file systems without hard links refuse it.
    using LinkCall = std::function<int(const char* from, const char* to)>;

    QVLocalFolderStore();

    // The chosen folder; the shards folder sits inside it.
    void setFolder(const QString& chosenFolder, const QString& shardsFolder);
    void setLinkCall(LinkCall call) { m_link = std::move(call); }
    QString shardsFolder() const { return m_shards; }

    QString identifier() const override;
    QString location(const QString& name) const override;
    bool isUsable(Error* error) const override;
    bool hasFolder(std::stop_token cancel) override;
    bool ensureFolder(std::stop_token cancel, Error* error) override;
    void recover(std::stop_token cancel) override;
    std::optional<QList<QVRemoteFile>> list(QDateTime* storeNow, std::stop_token cancel,
                                            Error* error) override;
    std::optional<QByteArray> get(const QString& name, qint64 maxBytes, std::stop_token cancel,
                                  Error* error) override;
    bool download(const QString& name, qint64 maxBytes, const QString& localPath, std::stop_token cancel,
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

    // Replaces the file at path by contents in one rename: readers see the old file or the new.
    static bool replaceFile(const QString& path, const QByteArray& contents, Error* error);
    // The inode and modification time of the file at path; empty when there is none.
    static QByteArray revisionOf(const QString& path);

  private:
    QString path(const QString& name) const;
    QString scratchPath(const QString& name, const char* kind) const;
    // Moves from to a name that must not exist yet; 0 or the errno.
    int placeNoReplace(const QByteArray& from, const QByteArray& to);

    LinkCall m_link;

    QString m_chosen;
    QString m_shards;
};

} // namespace rr
