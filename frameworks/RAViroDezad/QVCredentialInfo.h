#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>

namespace rr {

// What a credential request asks for, taken from the services the system names (web addresses or
// bare domains, in its order): the first one decides.
class QVCredentialInfo {
  public:
    QVCredentialInfo() = default;
    explicit QVCredentialInfo(const QStringList& serviceIdentifiers);

    const QStringList& serviceIdentifiers() const { return m_serviceIdentifiers; }
    // The address as asked (a domain gets https://); empty when the services name none.
    const QUrl& receivedFullURL() const { return m_fullURL; }
    // Scheme and host of that address.
    const QUrl& receivedHostURL() const { return m_hostURL; }
    // The host without "www." (lower case).
    const QString& host() const { return m_host; }
    // The name a site is known by: "example" for www.example.co.uk and example.com.
    const QString& smartMatchStringToSearch() const { return m_smartMatch; }

    // A website value as an address to compare: lower-case scheme and host, no trailing slash.
    static QUrl comparableURL(const QString& value);

  private:
    QStringList m_serviceIdentifiers;
    QUrl m_fullURL;
    QUrl m_hostURL;
    QString m_host;
    QString m_smartMatch;
};

} // namespace rr
