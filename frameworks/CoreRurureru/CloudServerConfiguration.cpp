/*
 * Turns a property-list dictionary into a checked server configuration and builds the servers'
 * base URLs from it. Loading by path reads the file and hands its dictionary to
 * configurationWithDictionary, which checks host, port and the HTTPS switch in that order and
 * stops at the first failure. The constructor only trims the host, so an object built directly has
 * to be tested with isValid(). The loopback rule is applied again when a URL is built, so an
 * object that never went through the loader still gets plain HTTP only for a loopback host.
 */
#include "frameworks/CoreRurureru/CloudServerConfiguration.h"

#include "platform/foundation/Localization.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/PropertyList.h"

#include <QHostAddress>

namespace rr {

namespace {

const QString kErrorDomain = QStringLiteral("CloudServerConfigurationErrorDomain");

enum ErrorCode {
    UnreadableFile = 1,
    InvalidHostname = 2,
    InsecureRemoteServer = 3,
};

// Returns the empty optional so that callers can report and leave in one statement; a null error
// pointer just drops the details.
std::optional<CloudServerConfiguration> fail(Error* error, int code, const QString& reason)
{
    if (error)
        *error = Error(kErrorDomain, code, L("The cloud server settings could not be used."), reason);
    return std::nullopt;
}

} // namespace

CloudServerConfiguration::CloudServerConfiguration(const QString& hostname, bool usesSeparatePorts,
                                                   bool overridesHTTPS, bool usesPort4000)
    : m_hostname(hostname.trimmed()), m_usesSeparatePorts(usesSeparatePorts),
      m_overridesHTTPS(overridesHTTPS), m_usesPort4000(usesPort4000)
{
}

std::optional<CloudServerConfiguration>
CloudServerConfiguration::loadConfigurationWithFileURL(const QString& path, Error* error)
{
    Error readError;
    const QVariant contents = PropertyList::readFromFile(path, &readError);
    // A failed read and a file with another root type both end here; the reader's own message is
    // preferred when it left one.
    if (contents.typeId() != QMetaType::QVariantMap)
        return fail(error, UnreadableFile,
                    readError.isNull() ? L("The file does not hold a dictionary.") : readError.fullText());
    return configurationWithDictionary(contents.toMap(), error);
}

std::optional<CloudServerConfiguration>
CloudServerConfiguration::configurationWithDictionary(const QVariantMap& values, Error* error)
{
    const QVariant host = values.value(HostnameKey);
    if (host.typeId() != QMetaType::QString || !isValidHostname(host.toString()))
        return fail(error, InvalidHostname, L("The file does not name a valid server host name."));
    // Only a real boolean counts: a missing key, the number 1 or the string "true" all read as
    // false, so a malformed HTTPS switch leaves HTTPS on.
    const auto flag = [&values](const QString& key) {
        const QVariant value = values.value(key);
        return value.typeId() == QMetaType::Bool && value.toBool();
    };
    CloudServerConfiguration configuration(host.toString(), flag(UsesSeparatePortsKey),
                                           flag(HTTPSOverrideKey), flag(UsesPort4000Key));
    // Without this key the port stays -1 and the port 4000 switch decides; a bad value rejects the
    // whole configuration instead of falling back.
    if (values.contains(PortKey)) {
        bool numeric = false;
        const int port = values.value(PortKey).toInt(&numeric);
        if (!numeric || port < 1 || port > 65535)
            return fail(error, InvalidHostname, L("The file does not name a valid server port."));
        configuration.setPort(port);
    }
    if (configuration.overridesHTTPS() && !isLoopbackHost(configuration.hostname()))
        return fail(error, InsecureRemoteServer,
                    L("HTTPS can be switched off only for a server on this computer (localhost)."));
    return configuration;
}

bool CloudServerConfiguration::isValid() const
{
    return isValidHostname(m_hostname);
}

bool CloudServerConfiguration::usesHTTPS() const
{
    return !m_overridesHTTPS || !isLoopbackHost(m_hostname);
}

QUrl CloudServerConfiguration::URLComponentsWithServerType(int serverType) const
{
    QUrl url;
    url.setScheme(usesHTTPS() ? QStringLiteral("https") : QStringLiteral("http"));
    url.setHost(m_hostname);
    // An explicit port wins over the 4000 switch, and -1 makes QUrl leave the port out, which
    // means the scheme's default.
    int port = m_port > 0 ? m_port : m_usesPort4000 ? kDevelopmentPort : -1;
    // The default has to be made concrete before adding one, or -1 would become 0. With HTTPS and
    // no port set the API server gets 444; with the 4000 switch it gets 4001.
    if (m_usesSeparatePorts && serverType == APIServer)
        port = (port == -1 ? (usesHTTPS() ? 443 : 80) : port) + 1;
    url.setPort(port);
    return url;
}

QString CloudServerConfiguration::description() const
{
    return QStringLiteral("host %1, %2, separate ports %3, port 4000 %4")
        .arg(m_hostname, usesHTTPS() ? QStringLiteral("HTTPS") : QStringLiteral("plain HTTP"),
             m_usesSeparatePorts ? QStringLiteral("yes") : QStringLiteral("no"),
             m_usesPort4000 ? QStringLiteral("yes") : QStringLiteral("no"));
}

bool CloudServerConfiguration::isValidHostname(const QString& hostname)
{
    if (hostname.isEmpty() || hostname != hostname.trimmed())
        return false;
    // A host name only: a scheme, user, port or path would let the file reshape every URL.
    QUrl url;
    url.setScheme(QStringLiteral("https"));
    url.setHost(hostname, QUrl::StrictMode);
    // A colon is accepted only when the whole text parses as an IP address, so "::1" passes and
    // "localhost:4000" does not.
    return url.isValid() && !url.host().isEmpty() && !hostname.contains(QLatin1Char('/')) &&
           !hostname.contains(QLatin1Char('@')) &&
           (!hostname.contains(QLatin1Char(':')) || !QHostAddress(hostname).isNull());
}

bool CloudServerConfiguration::isLoopbackHost(const QString& hostname)
{
    if (hostname.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    // QHostAddress takes IPv6 without brackets, so "[::1]" is cut to "::1" first. Names are not
    // resolved here: any name but localhost gives a null address and counts as remote.
    QString address = hostname;
    if (address.startsWith(QLatin1Char('[')) && address.endsWith(QLatin1Char(']')))
        address = address.mid(1, address.size() - 2);
    const QHostAddress host(address);
    return !host.isNull() && host.isLoopback();
}

} // namespace rr
