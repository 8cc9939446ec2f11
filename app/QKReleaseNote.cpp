/*
 * Turns the release-notes property list into display-ready values: the texts are put together
 * once, in the constructor, and the accessors hand them out. The position in the list decides
 * which release is the latest, not a comparison of versions or dates.
 */
#include "app/QKReleaseNote.h"

#include "platform/foundation/Localization.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/PropertyList.h"

#include <QStringList>

namespace rr {

QKReleaseNote::QKReleaseNote(const QVariantMap& dictionary, bool latestVersion)
    : m_date(dictionary.value(QStringLiteral("date")).toDateTime()), m_latestVersion(latestVersion)
{
    const QString version = dictionary.value(QStringLiteral("version")).toString();
    // Parsed from the bare version, before the translated suffix is added for display.
    m_appVersion = QVAppVersion::versionWithString(version);
    m_version = latestVersion ? QStringLiteral("%1 - %2").arg(version, L("Latest Version")) : version;
    const QString blog = dictionary.value(QStringLiteral("blogURL")).toString();
    if (!blog.isEmpty())
        m_blogURL = QUrl(blog);
    QStringList lines;
    for (const QVariant& change : dictionary.value(QStringLiteral("changes")).toList())
        lines.append(QStringLiteral("• %1").arg(change.toString()));
    m_changes = lines.join(QLatin1Char('\n'));
}

QList<QKReleaseNote> QKReleaseNote::releaseNotesFromFile(const QString& path)
{
    Error error;
    const QVariant list = PropertyList::readFromFile(path, &error);
    if (!error.isNull())
        QVLog(QStringLiteral("The release notes could not be read: %1").arg(error.localizedDescription()));
    QList<QKReleaseNote> notes;
    // The list is still empty for the first entry alone, so three releases get true, false and
    // false.
    for (const QVariant& release : list.toList())
        notes.append(QKReleaseNote(release.toMap(), notes.isEmpty()));
    return notes;
}

} // namespace rr
