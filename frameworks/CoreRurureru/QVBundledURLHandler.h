#pragma once

#include "platform/foundation/Error.h"

#include <QString>
#include <QUrl>
#include <QVariantMap>
#include <functional>
#include <mutex>

namespace rr {

// The help-link table: keys that alerts, wizard pages and menu commands carry, each naming a
// page of the maker's site (or a text, such as the support address). The table is a resource.
class QVBundledURLHandler {
  public:
    using Opener = std::function<bool(const QUrl&)>;

    static inline const QString DefaultTable = QStringLiteral(":/corerurureru/QVBundledURLs.plist");

    static QVBundledURLHandler& sharedHandler();
    explicit QVBundledURLHandler(const QString& tablePath = DefaultTable);

    // Why the table could not be read; null when it was.
    const Error& loadError() const { return m_loadError; }
    QStringList keys() const { return m_table.keys(); }

    // The key's page: an https or mailto address, else an invalid URL (unknown key, or a value
    // that is not such an address).
    QUrl URLforKey(const QString& key) const;
    // The key's value as text; empty for an unknown key.
    QString stringForKey(const QString& key) const;
    // Opens the key's page with the desktop's handler (Workspace::openURL unless another opener
    // was set); false when the key has none or it could not be opened.
    bool openURLForKey(const QString& key) const;

    void setOpener(Opener opener);

  private:
    QVariantMap m_table;
    Error m_loadError;
    mutable std::mutex m_mutex;
    Opener m_opener;
};

} // namespace rr
