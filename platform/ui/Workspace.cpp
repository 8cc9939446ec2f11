#include "platform/ui/Workspace.h"

#include "platform/foundation/Log.h"
#include "platform/ui/WorkspaceRecorder.h"

#include <QDesktopServices>

namespace rr {

bool Workspace::isAllowed(const QUrl& url)
{
    if (!url.isValid())
        return false;
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("http") || scheme == QLatin1String("https"))
        return !url.host().isEmpty();
    if (scheme == QLatin1String("mailto"))
        return !url.path().isEmpty();
    if (scheme == QLatin1String("tel"))
        return !url.path().isEmpty() || !url.host().isEmpty();
    return false;
}

bool Workspace::openURL(const QUrl& url)
{
    if (!isAllowed(url)) {
        // The scheme only: the rest of an address may be a record's value.
        QVLog(QStringLiteral("Refused to open a link with the scheme \"%1\"").arg(url.scheme()));
        return false;
    }
    if (WorkspaceRecorder* recorder = WorkspaceRecorder::active()) {
        recorder->record(url);
        return true;
    }
    return QDesktopServices::openUrl(url);
}

QUrl Workspace::mailtoURL(const QString& address)
{
    // Everything but the address's own letters and "@" is escaped, "?", "&", "," and "#" too:
    // they would add headers, a body or more recipients.
    QUrl url;
    url.setScheme(QStringLiteral("mailto"));
    url.setPath(QString::fromLatin1(QUrl::toPercentEncoding(address.trimmed(), "@+")), QUrl::TolerantMode);
    return url;
}

QUrl Workspace::telURL(const QString& number)
{
    QString digits;
    for (const QChar c : number) {
        if (const int digit = c.digitValue(); digit >= 0 && digit <= 9)
            digits.append(QLatin1Char(char('0' + digit)));
        else if (c == QLatin1Char('+') || c == QLatin1Char('*') || c == QLatin1Char('#'))
            digits.append(c);
    }
    QUrl url;
    url.setScheme(QStringLiteral("tel"));
    url.setPath(digits, QUrl::DecodedMode);
    return url;
}

} // namespace rr
