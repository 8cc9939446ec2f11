#pragma once

#include <QDateTime>
#include <QFileSystemWatcher>
#include <QMap>
#include <QObject>
#include <QString>
#include <QTimer>

namespace rr {

// Watches a package folder and tells, once things have settled, which files in it were added,
// changed or removed, and when the folder itself went away or came back. Changes made by the
// owner itself are not reported when it calls resynchronize() after writing.
class FilePresenter : public QObject {
    Q_OBJECT
  public:
    explicit FilePresenter(QString folder, QObject* parent = nullptr);

    QString presentedItemPath() const { return m_folder; }
    // Changes closer together than this are reported as one; 200 ms unless set.
    void setSettleTime(int milliseconds) { m_settle.setInterval(milliseconds); }
    // Takes the folder as it is now as the state to compare with; pending changes are dropped.
    void resynchronize();

  signals:
    void subitemDidChange(const QString& path);
    void itemDidChange();

  private:
    struct Stamp {
        QDateTime modified;
        qint64 size = -1;
        quint64 inode = 0;
        bool operator==(const Stamp&) const = default;
    };
    using Snapshot = QMap<QString, Stamp>;

    Snapshot takeSnapshot() const;
    void watchCurrentFiles();
    void settle();

    const QString m_folder;
    QFileSystemWatcher m_watcher;
    QTimer m_settle;
    Snapshot m_snapshot;
    bool m_folderExisted = false;
};

} // namespace rr
