/*
 * Turns the command line into ServerSettings, starts one CloudServer with them and then runs the
 * Qt event loop. The options are read first and checked together, so an unusable value ends the
 * process before a server exists. The exit code tells the caller which step failed: 2 for the
 * options, 1 for the start of the server, otherwise the result of the event loop.
 */
#include "cloudserver/CloudServer.h"
#include "platform/foundation/ProcessHardening.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QTextStream>

// The reference cloud server; see PROTOCOL.md beside this file.
int main(int argc, char** argv)
{
    // Comes first, so that Qt's own start-up and the option parsing already run in the hardened
    // process.
    rr::hardenProcess();
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("RurureruCloudServer"));
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Rurureru Cloud reference server"));
    parser.addHelpOption();
    const QCommandLineOption listen(QStringLiteral("listen"), QStringLiteral("Address to listen on."),
                                    QStringLiteral("address"), QStringLiteral("127.0.0.1"));
    const QCommandLineOption port(QStringLiteral("port"), QStringLiteral("Port (0: any free one)."),
                                  QStringLiteral("port"), QStringLiteral("4000"));
    const QCommandLineOption certificate(QStringLiteral("certificate"),
                                         QStringLiteral("PEM certificate chain."), QStringLiteral("file"));
    const QCommandLineOption key(QStringLiteral("key"), QStringLiteral("PEM private key."),
                                 QStringLiteral("file"));
    const QCommandLineOption database(QStringLiteral("database"), QStringLiteral("SQLite file."),
                                      QStringLiteral("file"));
    const QCommandLineOption outbox(
        QStringLiteral("outbox"), QStringLiteral("Folder for sign-in link mails."), QStringLiteral("folder"));
    const QCommandLineOption lifetime(QStringLiteral("token-lifetime"),
                                      QStringLiteral("Session lifetime, seconds."), QStringLiteral("seconds"),
                                      QStringLiteral("3600"));
    // The default is 256 << 20 = 268435456 bytes (256 MiB), written as text because option
    // defaults are strings and are parsed again below.
    const QCommandLineOption quota(QStringLiteral("quota"), QStringLiteral("Bytes per account."),
                                   QStringLiteral("bytes"), QString::number(256ll << 20));
    const QCommandLineOption linkBase(QStringLiteral("link-base"),
                                      QStringLiteral("Scheme, host and port of mailed sign-in links."),
                                      QStringLiteral("url"));
    parser.addOptions({listen, port, certificate, key, database, outbox, lifetime, quota, linkBase});
    // Ends the process itself on --help or an unknown option, so the code below sees only options
    // declared above.
    parser.process(app);

    QTextStream err(stderr);
    rr::cloudserver::ServerSettings settings;
    // Takes literal IP addresses only: a host name such as "localhost" gives a null address, which
    // the check below refuses.
    settings.address = QHostAddress(parser.value(listen));
    bool portOk = false;
    const uint portNumber = parser.value(port).toUInt(&portOk);
    // The cast wraps large numbers, 65536 becoming 0, so the range check below tests portNumber
    // and not this field.
    settings.port = quint16(portNumber);
    settings.certificatePath = parser.value(certificate);
    settings.keyPath = parser.value(key);
    settings.databasePath = parser.value(database);
    settings.outboxPath = parser.value(outbox);
    // Without the option the default of ServerSettings stays, rather than being overwritten by an
    // empty URL.
    if (parser.isSet(linkBase))
        settings.linkBase = QUrl(parser.value(linkBase));
    // Text that is not a number parses as 0, so the <= 0 test below refuses "abc" as well as zero
    // and negative lifetimes.
    settings.tokenLifetimeSeconds = parser.value(lifetime).toLongLong();
    settings.quotaBytes = parser.value(quota).toLongLong();
    // Port 0 passes, as it asks for any free port. The outbox and the link base may be left out.
    if (settings.address.isNull() || !portOk || portNumber > 65535 || settings.certificatePath.isEmpty() ||
        settings.keyPath.isEmpty() || settings.databasePath.isEmpty() || settings.tokenLifetimeSeconds <= 0) {
        err << "Usage: RurureruCloudServer --certificate cert.pem --key key.pem --database cloud.sqlite "
               "[--port 4000] [--outbox folder]\n";
        return 2;
    }
    // Declared after app, so it is destroyed before app when main returns.
    rr::cloudserver::CloudServer server(settings);
    QString error;
    if (!server.start(&error)) {
        err << "RurureruCloudServer: " << error << "\n";
        return 1;
    }
    // Tests read the port from here when they asked for any free one.
    QTextStream(stdout) << "listening on " << server.port() << "\n" << Qt::flush;
    return app.exec();
}
