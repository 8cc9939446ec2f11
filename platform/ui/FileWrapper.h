#pragma once

#include "platform/foundation/Error.h"

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>
#include <optional>

namespace rr {

// A folder of regular files, as a package document reads and writes it. A member holds either
// its contents or the path of a file on disk, read only when asked for, so that a large member
// (the database) is never loaded just to open or save the package.
class FileWrapper {
  public:
    FileWrapper() = default;

    // Every regular file directly in the folder. Links, subfolders and other kinds are left out.
    static std::optional<FileWrapper> readDirectory(const QString& folder, Error* error = nullptr);

    QStringList fileNames() const { return m_members.keys(); }
    bool contains(const QString& name) const { return m_members.contains(name); }
    // The member's contents; nullopt when absent or unreadable.
    std::optional<QByteArray> contents(const QString& name, Error* error = nullptr) const;
    // The file behind a member read from disk or added by path; empty for one held in memory.
    QString sourcePath(const QString& name) const;

    // A member name is a plain file name: no "/", not "." or "..", not empty. Answers false
    // (and adds nothing) for any other.
    bool addRegularFile(const QString& name, const QByteArray& contents);
    bool addFileWithPath(const QString& name, const QString& path);
    void remove(const QString& name) { m_members.remove(name); }

    // Creates the folder (0700) when missing and writes each member into it, atomically and
    // 0600; a member whose file is already that file is left as it is. Files the wrapper does
    // not hold are left alone: the database keeps its side files in the package.
    bool writeToDirectory(const QString& folder, Error* error = nullptr) const;

    static bool isValidName(const QString& name);

  private:
    struct Member {
        std::optional<QByteArray> contents;
        QString path;
    };
    QMap<QString, Member> m_members;
};

} // namespace rr
