/*
 * Reports changes in a folder by comparing snapshots of its files. The system watcher's notices
 * only restart a timer; when it runs out, settle() takes a new snapshot, compares it with the
 * last, stores it, renews the watches and then emits the signals. resynchronize() stores a
 * snapshot without comparing.
 */
#include "platform/ui/FilePresenter.h"

#include <QDir>
#include <QFileInfo>

#include <sys/stat.h>

namespace rr {

FilePresenter::FilePresenter(QString folder, QObject* parent)
    : QObject(parent), m_folder(QDir(folder).absolutePath())
{
    m_settle.setSingleShot(true);
    m_settle.setInterval(200);
    connect(&m_settle, &QTimer::timeout, this, &FilePresenter::settle);
    // Each notice starts the wait afresh: at 200 ms, changes at 0 and 150 ms lead to one settle()
    // at 350 ms.
    connect(&m_watcher, &QFileSystemWatcher::directoryChanged, &m_settle, qOverload<>(&QTimer::start));
    connect(&m_watcher, &QFileSystemWatcher::fileChanged, &m_settle, qOverload<>(&QTimer::start));
    resynchronize();
}

FilePresenter::Snapshot FilePresenter::takeSnapshot() const
{
    Snapshot snapshot;
    const QDir dir(m_folder);
    // Subfolders are not listed, so they are never reported. A missing folder gives an empty
    // snapshot.
    for (const QFileInfo& entry :
         dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
        // The inode tells apart a file replaced by another of the same size and time; lstat()
        // looks at a link itself, not its target. It stays 0 when the call fails.
        struct stat st = {};
        const bool stated = ::lstat(QFile::encodeName(entry.absoluteFilePath()).constData(), &st) == 0;
        snapshot.insert(entry.fileName(),
                        {entry.lastModified(), entry.size(), stated ? quint64(st.st_ino) : 0});
    }
    return snapshot;
}

void FilePresenter::watchCurrentFiles()
{
    // Files replaced by a rename lose their watch: watch whatever is there now.
    if (!m_watcher.files().isEmpty())
        m_watcher.removePaths(m_watcher.files());
    const bool exists = QFileInfo(m_folder).isDir();
    if (exists && !m_watcher.directories().contains(m_folder))
        m_watcher.addPath(m_folder);
    if (!exists) {
        // Watch the parent so that the package coming back is noticed.
        const QString parent = QFileInfo(m_folder).path();
        if (!m_watcher.directories().contains(parent))
            m_watcher.addPath(parent);
        return;
    }
    QStringList files;
    for (auto it = m_snapshot.cbegin(); it != m_snapshot.cend(); ++it)
        files.append(QDir(m_folder).absoluteFilePath(it.key()));
    if (!files.isEmpty())
        m_watcher.addPaths(files);
}

void FilePresenter::resynchronize()
{
    m_settle.stop();
    m_folderExisted = QFileInfo(m_folder).isDir();
    m_snapshot = takeSnapshot();
    watchCurrentFiles();
}

void FilePresenter::settle()
{
    const bool exists = QFileInfo(m_folder).isDir();
    const Snapshot now = takeSnapshot();
    QStringList changed;
    // A missing name yields a default Stamp, so contains() is what settles that a file is new.
    for (auto it = now.cbegin(); it != now.cend(); ++it)
        if (m_snapshot.value(it.key()) != it.value() || !m_snapshot.contains(it.key()))
            changed.append(it.key());
    for (auto it = m_snapshot.cbegin(); it != m_snapshot.cend(); ++it)
        if (!now.contains(it.key()))
            changed.append(it.key());
    const bool folderChanged = exists != m_folderExisted;
    // The new state is stored before any signal goes out, so a slot that calls resynchronize() is
    // not overwritten afterwards.
    m_folderExisted = exists;
    m_snapshot = now;
    watchCurrentFiles();

    // When the folder vanishes, this comes first, followed by one subitemDidChange() for each file
    // it had held.
    if (folderChanged)
        emit itemDidChange();
    for (const QString& name : changed)
        emit subitemDidChange(QDir(m_folder).absoluteFilePath(name));
}

} // namespace rr
