/*
 * Represents one backup file by its path and name, and renames it on disk when the name is
 * changed. setName has fileNameForTypedName check and complete the typed text, then renames within
 * the same folder. Path and name change only after the rename succeeds, so a failed attempt leaves
 * the node pointing at the old file.
 */
#include "app/QKBackupNode.h"

#include "app/BackupSheetController.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/Log.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace rr {

QKBackupNode::QKBackupNode(const QString& filePath, QObject* parent)
    : QObject(parent), m_filePath(filePath), m_name(QFileInfo(filePath).fileName())
{
}

qint64 QKBackupNode::size() const
{
    // Read from disk at each call; a file that has disappeared gives 0.
    return QFileInfo(m_filePath).size();
}

QDateTime QKBackupNode::modificationDate() const
{
    return QFileInfo(m_filePath).lastModified();
}

QString QKBackupNode::fileNameForTypedName(const QString& typed, QString* problem)
{
    auto refuse = [problem](const QString& reason) {
        if (problem)
            *problem = reason;
        // An empty result means refused, with the reason in problem if the caller passed one.
        return QString();
    };
    const QString name = typed.trimmed();
    if (name.isEmpty() || name == Extension)
        return refuse(L("A backup needs a name."));
    for (const QChar c : name) {
        if (c == QLatin1Char('/') || c == QLatin1Char('\\'))
            return refuse(L("A backup name cannot contain “/”."));
        if (c.category() == QChar::Other_Control || c.category() == QChar::Other_Format)
            return refuse(L("A backup name cannot contain control characters."));
    }
    if (name.startsWith(QLatin1Char('.')))
        return refuse(L("A backup name cannot begin with “.”."));
    if (name.contains(QStringLiteral("..")))
        return refuse(L("A backup name cannot contain “..”."));
    // The extension is added only when missing, so typing the name with or without it gives the
    // same file.
    return name.endsWith(Extension) ? name : name + Extension;
}

bool QKBackupNode::setName(const QString& newName, Error* error)
{
    if (newName == m_name)
        return true;
    auto fail = [&](const QString& reason) {
        QVLog(QStringLiteral("Error renaming backup: %1").arg(reason));
        if (error)
            *error = Error(BackupSheetController::errorDomain(), 2, L("Unable to rename backup"), reason);
        // Sent on failure as well, so that a view showing the typed text can go back to the
        // unchanged name.
        emit nameChanged();
        return false;
    };
    QString problem;
    const QString fileName = fileNameForTypedName(newName, &problem);
    if (fileName.isEmpty())
        return fail(problem);
    // Typing the current name without its extension ends here; the check below would otherwise
    // report the backup's own file as already existing.
    if (fileName == m_name)
        return true;
    const QString target = QFileInfo(m_filePath).absoluteDir().filePath(fileName);
    if (QFileInfo::exists(target))
        return fail(L("A backup named “%1” already exists.").arg(fileName));
    QFile file(m_filePath);
    if (!file.rename(target))
        return fail(file.errorString());
    m_filePath = target;
    m_name = fileName;
    emit nameChanged();
    return true;
}

} // namespace rr
