#pragma once

#include <QString>
#include <QUrl>

namespace rr {

// Opens web pages, mail and phone links with the desktop's handlers. Only http and https (with
// a host), mailto and tel are opened; anything else, a file or a program's own scheme, is
// refused, since the address may come from a record or from the network.
class Workspace {
  public:
    static bool openURL(const QUrl& url);
    static bool isAllowed(const QUrl& url);

    // Links built from a value: the value is escaped, so it can add no header, query or second
    // address to the link.
    static QUrl mailtoURL(const QString& address);
    // Spaces and the usual separators are dropped; nothing but a phone number remains.
    static QUrl telURL(const QString& number);
};

} // namespace rr
