/*
 * Loads a key-to-text table once, at construction, and turns its entries into links that can be
 * opened. A key passes through stringForKey, then the address checks of URLforKey, and then goes
 * to the opener. The table is not changed after construction, so the mutex guards just the
 * replaceable opener.
 */
#include "frameworks/CoreRurureru/QVBundledURLHandler.h"

#include "platform/foundation/Log.h"
#include "platform/foundation/PropertyList.h"
#include "platform/ui/Workspace.h"

namespace rr {

QVBundledURLHandler& QVBundledURLHandler::sharedHandler()
{
    static QVBundledURLHandler handler;
    return handler;
}

QVBundledURLHandler::QVBundledURLHandler(const QString& tablePath) : m_opener(&Workspace::openURL)
{
    const QVariant table = PropertyList::readFromFile(tablePath, &m_loadError);
    if (table.typeId() == QMetaType::QVariantMap) {
        m_table = table.toMap();
        return;
    }
    // A file that was read but holds something other than a dictionary leaves no error, so one is
    // made here; the table stays empty and lookups find nothing.
    if (m_loadError.isNull())
        m_loadError = Error(QStringLiteral("QVBundledURLHandlerErrorDomain"), 1,
                            QStringLiteral("The help-link table is not a dictionary"));
    QVLog(QStringLiteral("Unable to load the help-link table: %1").arg(m_loadError.fullText()));
}

QString QVBundledURLHandler::stringForKey(const QString& key) const
{
    const QVariant value = m_table.value(key);
    return value.typeId() == QMetaType::QString ? value.toString() : QString();
}

QUrl QVBundledURLHandler::URLforKey(const QString& key) const
{
    const QUrl url(stringForKey(key), QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != QLatin1String("https") && scheme != QLatin1String("mailto")))
        return {};
    // An https address must name a host, which a mailto address does not have.
    if (scheme == QLatin1String("https") && url.host().isEmpty())
        return {};
    return url;
}

bool QVBundledURLHandler::openURLForKey(const QString& key) const
{
    const QUrl url = URLforKey(key);
    if (!url.isValid()) {
        QVLog(QStringLiteral("No page for help link %1").arg(key));
        return false;
    }
    Opener opener;
    {
        // The opener is copied under the lock and called after its release, so it may itself call
        // setOpener without deadlocking.
        std::lock_guard lock(m_mutex);
        opener = m_opener;
    }
    if (!opener) {
        QVLog(QStringLiteral("No way to open help link %1").arg(key));
        return false;
    }
    return opener(url);
}

void QVBundledURLHandler::setOpener(Opener opener)
{
    std::lock_guard lock(m_mutex);
    m_opener = std::move(opener);
}

} // namespace rr
