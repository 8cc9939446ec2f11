/*
 * Reduces the services named by a credential request to one address, its host and a short site
 * name for looser matching. The constructor runs each identifier through comparableURL and keeps
 * the first usable one; with none, all derived members stay empty. Website fields must go through
 * the same function before they are compared with receivedFullURL.
 */
#include "frameworks/RAViroDezad/QVCredentialInfo.h"

#include <QRegularExpression>

namespace rr {

namespace {

QString withoutWww(const QString& host)
{
    return host.startsWith(QLatin1String("www.")) ? host.mid(4) : host;
}

// Second-level labels under which sites register in many country domains (co.uk, com.au).
bool isGenericSecondLevel(const QString& label)
{
    static const QStringList generic{QStringLiteral("co"),  QStringLiteral("com"), QStringLiteral("org"),
                                     QStringLiteral("net"), QStringLiteral("ac"),  QStringLiteral("gov"),
                                     QStringLiteral("edu")};
    return generic.contains(label);
}

} // namespace

QUrl QVCredentialInfo::comparableURL(const QString& value)
{
    static const QRegularExpression schemePrefix(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]*://"));
    const QString text = value.trimmed();
    if (text.isEmpty())
        return {};
    QUrl url(schemePrefix.match(text).hasMatch() ? text : QStringLiteral("https://") + text);
    if (!url.isValid() || url.host().isEmpty())
        return {};
    url = url.adjusted(QUrl::RemoveUserInfo | QUrl::RemoveFragment | QUrl::StripTrailingSlash |
                       QUrl::NormalizePathSegments);
    if (url.path() == QLatin1String("/"))
        url.setPath({}); // "https://host/" and "https://host" are one address
    url.setScheme(url.scheme().toLower());
    url.setHost(url.host().toLower());
    return url;
}

QVCredentialInfo::QVCredentialInfo(const QStringList& serviceIdentifiers)
    : m_serviceIdentifiers(serviceIdentifiers)
{
    for (const QString& identifier : serviceIdentifiers) {
        const QUrl url = comparableURL(identifier);
        if (url.isEmpty())
            continue;
        m_fullURL = url;
        break;
    }
    if (m_fullURL.isEmpty())
        return;
    m_hostURL.setScheme(m_fullURL.scheme());
    m_hostURL.setHost(m_fullURL.host());
    m_host = withoutWww(m_fullURL.host());
    QStringList labels = m_host.split(QLatin1Char('.'), Qt::SkipEmptyParts);
    // For example.co.uk the labels are example, co, uk: "uk" goes here, "co" below, and "example"
    // remains. For login.example.com only "com" goes and the last label is again "example". A
    // single label such as localhost is kept.
    if (labels.size() >= 3 && isGenericSecondLevel(labels.at(labels.size() - 2)))
        labels.removeLast();
    if (labels.size() >= 2)
        labels.removeLast();
    m_smartMatch = labels.isEmpty() ? m_host : labels.last();
}

} // namespace rr
