/*
 * Copies two bundled resources, a .desktop entry and a MIME definition, into the user's data
 * folder when they are not there yet. Each goes through installOnce, which reads the resource,
 * passes it through an adapting function and writes the result atomically; the .desktop entry is
 * adapted to start the given executable, the MIME definition is written as it is.
 */
#include "app/DesktopIntegration.h"

#include "platform/foundation/AtomicFile.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Paths.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

namespace rr::DesktopIntegration {

namespace {

bool installOnce(const QString& resource, const QString& destination,
                 const std::function<QByteArray(QByteArray)>& adapt)
{
    // An existing file counts as success without a look at its content, so changes made to it by
    // hand survive later starts.
    if (QFileInfo::exists(destination))
        return true;
    QFile source(resource);
    if (!source.open(QIODevice::ReadOnly) || !Paths::ensureDirectory(QFileInfo(destination).path()))
        return false;
    Error error;
    if (!AtomicFile::write(destination, adapt(source.readAll()), &error)) {
        QVLog(QStringLiteral("Unable to register %1 with the desktop: %2")
                  .arg(destination, error.localizedDescription()));
        return false;
    }
    return true;
}

} // namespace

QString dataHome()
{
    return QFileInfo(Paths::applicationSupport()).path();
}

bool registerForUser(const QString& executablePath)
{
    const bool desktop =
        installOnce(QStringLiteral(":/linux/rurureru.desktop"),
                    dataHome() + QStringLiteral("/applications/rurureru.desktop"), [&](QByteArray contents) {
                        // Started from a build folder, the program is not on PATH.
                        QString text = QString::fromUtf8(contents);
                        QString quoted = executablePath;
                        // Backslashes are doubled before quotes are escaped; the other way round,
                        // the backslash put before a quote would itself be doubled. A path a"b
                        // becomes a\"b.
                        quoted.replace(QLatin1Char('\\'), QStringLiteral("\\\\"))
                            .replace(QLatin1Char('"'), QStringLiteral("\\\""));
                        // Only the program, up to the first white space, is replaced, so arguments
                        // after it stay. Multiline matching lets ^ find Exec= at the start of a
                        // line inside the text.
                        text.replace(QRegularExpression(QStringLiteral("^Exec=\\S+"),
                                                        QRegularExpression::MultilineOption),
                                     QStringLiteral("Exec=\"%1\"").arg(quoted));
                        return text.toUtf8();
                    });
    // Runs even when the .desktop entry failed, because both results are taken before they are
    // combined.
    const bool mime = installOnce(QStringLiteral(":/linux/rurureru-synckey.xml"),
                                  dataHome() + QStringLiteral("/mime/packages/rurureru-synckey.xml"),
                                  [](QByteArray contents) { return contents; });
    return desktop && mime;
}

} // namespace rr::DesktopIntegration
