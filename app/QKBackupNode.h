#pragma once

#include "platform/foundation/Error.h"

#include <QDateTime>
#include <QObject>
#include <QString>

namespace rr {

// One backup file in the backup folder.
class QKBackupNode : public QObject {
    Q_OBJECT
  public:
    static inline const QString Extension = QStringLiteral(".db");

    explicit QKBackupNode(const QString& filePath, QObject* parent = nullptr);

    QString filePath() const { return m_filePath; }
    // The file's name, with ".db".
    QString name() const { return m_name; }
    qint64 size() const;
    QDateTime modificationDate() const;

    // Renames the file inside its folder. A name that would leave the folder, hide the file or
    // name no file is refused; ".db" is added when missing, so the backup stays listed. On
    // failure the old name stays and nameChanged() tells views to show it again.
    bool setName(const QString& newName, Error* error = nullptr);

    // The file name a typed backup name becomes, or an empty string with the reason.
    static QString fileNameForTypedName(const QString& typed, QString* problem = nullptr);

  signals:
    void nameChanged();

  private:
    QString m_filePath;
    QString m_name;
};

} // namespace rr
