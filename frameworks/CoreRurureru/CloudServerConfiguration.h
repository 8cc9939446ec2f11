#pragma once

#include "platform/foundation/Error.h"

#include <QString>
#include <QUrl>
#include <QVariantMap>
#include <optional>

namespace rr {

// Where the cloud client talks to: a host name and three switches, from the application's
// built-in settings or from the optional override file "CloudServerConfiguration.plist".
// Plain HTTP is used only for a server on this computer: the override file sits in a folder
// any local program can write, and must not be able to send the account's traffic in the clear.
class CloudServerConfiguration {
  public:
    enum ServerType {
        WebServer = 0,
        APIServer = 1,
    };

    // Keys of the override file, the same names as the built-in settings.
    static inline const QString HostnameKey = QStringLiteral("LCServerHostnameKey");
    static inline const QString UsesSeparatePortsKey = QStringLiteral("LCServerUsesSeparatePortsKey");
    static inline const QString HTTPSOverrideKey = QStringLiteral("LCServerHTTPSOverrideKey");
    static inline const QString UsesPort4000Key = QStringLiteral("LCServerUsesPort4000Key");
    // Optional in the override file: the web server's port, for a test server on any port.
    static inline const QString PortKey = QStringLiteral("LCServerPortKey");

    static constexpr int kDevelopmentPort = 4000;
    static inline const QString OverrideFileName = QStringLiteral("CloudServerConfiguration.plist");
    // Where the override file is looked for: directly in Application Support.
    static QString overrideFilePath();

    CloudServerConfiguration(const QString& hostname, bool usesSeparatePorts, bool overridesHTTPS,
                             bool usesPort4000);

    // The override file: a property-list dictionary with the four keys above. Answers nothing
    // and an error when the file cannot be read as one.
    static std::optional<CloudServerConfiguration> loadConfigurationWithFileURL(const QString& path,
                                                                                Error* error);
    // The override file's dictionary. Answers nothing and an error when
    // the host name is not a plain host name, or HTTPS is switched off for a host other than this
    // computer.
    static std::optional<CloudServerConfiguration> configurationWithDictionary(const QVariantMap& values,
                                                                               Error* error);

    QString hostname() const { return m_hostname; }
    bool usesSeparatePorts() const { return m_usesSeparatePorts; }
    bool overridesHTTPS() const { return m_overridesHTTPS; }
    bool usesPort4000() const { return m_usesPort4000; }
    int port() const { return m_port; }
    void setPort(int port) { m_port = port; }

    bool isValid() const;
    bool usesHTTPS() const;
    // Scheme, host and port of one of the cloud's servers; with separate ports the API server
    // listens one port above the web server. The caller sets the path.
    QUrl URLComponentsWithServerType(int serverType) const;

    QString description() const;

    static bool isValidHostname(const QString& hostname);
    static bool isLoopbackHost(const QString& hostname);

  private:
    QString m_hostname;
    bool m_usesSeparatePorts;
    bool m_overridesHTTPS;
    bool m_usesPort4000;
    int m_port = -1;
};

} // namespace rr
