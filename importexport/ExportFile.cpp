/*
 * Writes an export through a hidden temporary file next to the target, created by the constructor,
 * filled by write() and moved into place by commit().
 */
#include "importexport/ExportFile.h"

#include "importexport/ImportServiceError.h"
#include "platform/foundation/AtomicFile.h"
#include "platform/foundation/Localization.h"

#include <QFileInfo>
#include <QTemporaryFile>
#include <unistd.h>

namespace rr {

namespace {
[[noreturn]] void failWrite(const QString& path)
{
    throw NamedException(QStringLiteral("ExportFailed"),
                         L("The export file %1 could not be written").arg(QFileInfo(path).fileName()));
}
} // namespace

ExportFile::ExportFile(QString path) : m_path(std::move(path))
{
    const QFileInfo target(m_path);
    // Same folder as the target, so the replacement stays on one file system; the X's become a
    // unique suffix.
    m_file = std::make_unique<QTemporaryFile>(target.absolutePath() + QStringLiteral("/.") +
                                              target.fileName() + QStringLiteral(".XXXXXX"));
    if (!m_file->open()) // QTemporaryFile creates it readable and writable by the owner only
        failWrite(m_path);
}

ExportFile::~ExportFile() = default;

void ExportFile::write(const QByteArray& bytes)
{
    if (m_file->write(bytes) != bytes.size())
        failWrite(m_path);
}

void ExportFile::commit()
{
    // flush() empties Qt's buffer into the descriptor first, since fsync() only covers data the
    // system already has.
    if (!m_file->flush() || ::fsync(m_file->handle()) != 0)
        failWrite(m_path);
    Error error;
    if (!AtomicFile::replace(m_file->fileName(), m_path, &error))
        failWrite(m_path);
    // Turned off only after the replacement succeeded, so any earlier failure still has the
    // destructor remove the temporary file.
    m_file->setAutoRemove(false);
    m_file->close();
}

} // namespace rr
