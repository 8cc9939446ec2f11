/*
 * Turns a login item on or off by writing or deleting one desktop file in the autostart folder,
 * and reads that file back to tell its state. entryPath gives setEnabled and isEnabled the same
 * file for the same name, so callers must pass the name unchanged to both. Nothing is remembered
 * between calls: the file on disk is the whole state.
 */
#include "platform/linux/LoginItems.h"

#include "platform/foundation/AtomicFile.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/Paths.h"

#include <QFile>
#include <QFileInfo>

namespace rr {

namespace LoginItems {

namespace {

// Exec= takes a quoted argument with ", `, $ and \ escaped; the value itself escapes \ once more,
// and % starts a field code.
QString quotedExecArgument(const QString& program)
{
    QString quoted;
    for (const QChar c : program) {
        if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') || c == QLatin1Char('\\'))
            quoted += QLatin1Char('\\');
        quoted += c;
    }
    // Has to follow the loop, so that the backslashes added there are doubled too: a$b becomes
    // a\$b and then a\\$b, while one backslash in the path ends up as four.
    quoted.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    quoted.replace(QLatin1Char('%'), QStringLiteral("%%"));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

} // namespace

QString entryPath(const QString& name)
{
    return Paths::autostartDirectory() + QLatin1Char('/') + name + QStringLiteral(".desktop");
}

QByteArray desktopEntry(const QString& name, const QString& program)
{
    // A line break would end the key's line, and the rest of the text would be read as a line of
    // its own.
    if (program.contains(QLatin1Char('\n')) || program.contains(QLatin1Char('\r')) ||
        name.contains(QLatin1Char('\n')))
        return {};
    // Both values go into a single arg() call, which does not look at inserted text again; with
    // chained calls a %2 inside the name would be replaced as well.
    const QString text = QStringLiteral("[Desktop Entry]\n"
                                        "Type=Application\n"
                                        "Name=%1\n"
                                        "Exec=%2\n"
                                        "NoDisplay=true\n"
                                        "X-GNOME-Autostart-enabled=true\n")
                             .arg(name, quotedExecArgument(program));
    return text.toUtf8();
}

bool setEnabled(const QString& name, const QString& program, bool enabled, Error* error)
{
    const QString path = entryPath(name);
    if (!enabled) {
        // An entry that is already absent counts as success, so switching off twice is harmless.
        if (!QFileInfo::exists(path) || QFile::remove(path))
            return true;
        if (error)
            *error = Error(ErrorDomain, 2, L("The login item could not be removed."), path);
        return false;
    }
    const QByteArray entry = desktopEntry(name, program);
    // Checked before the folder is made and the file written, so a refused program leaves an
    // earlier entry as it was.
    if (entry.isEmpty() || !QFileInfo(program).isExecutable()) {
        if (error)
            *error = Error(ErrorDomain, 1, L("The helper program could not be found."), program);
        return false;
    }
    if (!Paths::ensureDirectory(Paths::autostartDirectory())) {
        if (error)
            *error = Error(ErrorDomain, 2, L("The autostart folder could not be made."),
                           Paths::autostartDirectory());
        return false;
    }
    return AtomicFile::write(path, entry, error);
}

bool isEnabled(const QString& name)
{
    QFile file(entryPath(name));
    if (!file.open(QIODevice::ReadOnly))
        return false;
    // desktopEntry writes neither of these lines, so a match means the file was changed after
    // setEnabled wrote it.
    while (!file.atEnd()) {
        const QByteArray line = file.readLine().trimmed();
        if (line == "Hidden=true" || line == "X-GNOME-Autostart-enabled=false")
            return false;
    }
    return true;
}

} // namespace LoginItems

} // namespace rr
