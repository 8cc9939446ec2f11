#pragma once

#include "frameworks/CoreRurureru/QVAppVersion.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QUrl>
#include <QVariantMap>

namespace rr {

// One release of the release-notes list.
class QKReleaseNote {
  public:
    // From one dictionary of the list; the first of the list is the latest version.
    QKReleaseNote(const QVariantMap& dictionary, bool latestVersion);

    // The list of the resource, newest first; empty when it is missing or unreadable.
    static QList<QKReleaseNote> releaseNotesFromFile(const QString& path);

    // The version, followed by " - Latest Version" for the latest one.
    const QString& version() const { return m_version; }
    const QDateTime& date() const { return m_date; }
    // Only for a non-empty address.
    const QUrl& blogURL() const { return m_blogURL; }
    // One "• " line per change; empty without changes.
    const QString& changes() const { return m_changes; }
    const QVAppVersion& appVersion() const { return m_appVersion; }
    bool isLatestVersion() const { return m_latestVersion; }

  private:
    QString m_version;
    QDateTime m_date;
    QUrl m_blogURL;
    QString m_changes;
    QVAppVersion m_appVersion;
    bool m_latestVersion;
};

} // namespace rr
