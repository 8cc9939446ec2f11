// rurureru-wifi-peer: syncs one vault with a desktop's Desktop WiFi listener, as a phone would.
//
//   rurureru-wifi-peer --vault PATH --port N [--host ADDRESS] [--operation sync|overwrite|restore|merge]
//                      [--name NAME] [--timeout-ms MS]
//
// The vault's master password is read from the first line of standard input, never from the
// command line. Exit status: 0 synced, 37 the two vaults hold different sync keys, 2 bad
// arguments or a vault that does not open, 1 any other failure.
#include "frameworks/CoreRurureru/QVSyncManager.h"
#include "frameworks/CoreRurureru/QVWiFiSyncSession.h"
#include "frameworks/RAViroDezad/VeilDBManager.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QTcpSocket>
#include <QTextStream>
#include <cstdio>
#include <iostream>
#include <string>

namespace {

// Matching is exact and case-sensitive, so "Sync" falls through to the final return.
int operationNamed(const QString& name)
{
    if (name == QStringLiteral("sync"))
        return rr::QVSyncOperationSync;
    if (name == QStringLiteral("overwrite"))
        return rr::QVSyncOperationOverwrite;
    if (name == QStringLiteral("restore"))
        return rr::QVSyncOperationRestore;
    if (name == QStringLiteral("merge"))
        return rr::QVSyncOperationMerge;
    // Zero is the "unknown name" answer that main() rejects, so no operation constant returned
    // above may be zero.
    return 0;
}

// Returns the status it was given, so a caller can report and leave main() in one statement.
int fail(int status, const QString& text)
{
    std::fprintf(stderr, "rurureru-wifi-peer: %s\n", qPrintable(text));
    return status;
}

} // namespace

int main(int argc, char** argv)
{
    // No event loop is started; the connection below is made with a blocking wait instead.
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Syncs a vault with a Desktop WiFi listener."));
    parser.addHelpOption();
    const QCommandLineOption vaultOption(QStringLiteral("vault"), QStringLiteral("The vault file."),
                                         QStringLiteral("path"));
    const QCommandLineOption hostOption(QStringLiteral("host"), QStringLiteral("The listener's address."),
                                        QStringLiteral("address"), QStringLiteral("127.0.0.1"));
    const QCommandLineOption portOption(QStringLiteral("port"), QStringLiteral("The listener's port."),
                                        QStringLiteral("port"));
    const QCommandLineOption operationOption(QStringLiteral("operation"), QStringLiteral("What to do."),
                                             QStringLiteral("name"), QStringLiteral("sync"));
    const QCommandLineOption nameOption(QStringLiteral("name"), QStringLiteral("The name the desktop shows."),
                                        QStringLiteral("name"), QStringLiteral("Test Phone"));
    const QCommandLineOption timeoutOption(QStringLiteral("timeout-ms"), QStringLiteral("Wait per frame."),
                                           QStringLiteral("ms"), QStringLiteral("30000"));
    parser.addOptions({vaultOption, hostOption, portOption, operationOption, nameOption, timeoutOption});
    // Handles --help and unknown options by ending the process itself, so nothing below runs in
    // those cases.
    parser.process(app);

    bool portOk = false;
    const uint port = parser.value(portOption).toUInt(&portOk);
    const int operation = operationNamed(parser.value(operationOption));
    bool timeoutOk = false;
    const int timeout = parser.value(timeoutOption).toInt(&timeoutOk);
    // The upper bound has to be tested while the port is still a uint: 65536 parses without error
    // but would become 0 in the quint16 cast below. A missing --port has no default to parse, so
    // portOk stays false.
    if (!parser.isSet(vaultOption) || !portOk || port == 0 || port > 65535 || operation == 0 || !timeoutOk ||
        timeout <= 0)
        return fail(2, QStringLiteral("give --vault, a --port, and a known --operation"));

    // Read only once the arguments have passed, so a bad command line fails without waiting for
    // input.
    std::string line;
    std::getline(std::cin, line);
    rr::SecureString password = rr::SecureString::fromUtf8(line);
    std::fill(line.begin(), line.end(), '\0');

    rr::VeilDBManager manager(QUrl::fromLocalFile(parser.value(vaultOption)));
    rr::Error error;
    // Opening comes before connecting, so a wrong password ends the run without contacting the
    // listener. From here on, each way out closes the database first.
    if (!manager.openRurureruDatabaseWithPassword(password, &error))
        return fail(2, QStringLiteral("the vault does not open: %1").arg(error.localizedDescription()));

    QTcpSocket socket;
    socket.connectToHost(parser.value(hostOption), quint16(port));
    // The --timeout-ms value limits this wait as well as each frame of the session.
    if (!socket.waitForConnected(timeout)) {
        manager.reallyCloseDatabase();
        return fail(1, QStringLiteral("no listener answers: %1").arg(socket.errorString()));
    }
    rr::QVWiFiSyncSession::Options options;
    options.frameTimeoutMs = timeout;
    options.name = parser.value(nameOption);
    options.operation = operation;
    rr::QVWiFiSyncSession session(rr::QVWiFiSyncSession::Role::Client, manager, socket, options);
    // A default-constructed stop token can never request a stop, so nothing here cancels a running
    // session.
    const bool done = session.run(std::stop_token(), &error);
    // Closed before the result is examined, so success and failure share this call; error is a
    // local and can still be read afterwards.
    manager.reallyCloseDatabase();
    // A sync key mismatch gets its own status so that scripts can tell it from other failures. The
    // two-argument arg() fills both places in one pass, so a "%2" inside the description is not
    // replaced.
    if (!done)
        return fail(
            error.code() == rr::QVWiFiSyncSession::ErrorSyncKey ? 37 : 1,
            QStringLiteral("%1: %2").arg(error.localizedDescription(), error.localizedFailureReason()));
    // Success goes to standard output, while fail() writes to standard error.
    std::printf("synced with %s%s\n", qPrintable(session.peerName()),
                session.pulledChanges() ? ", changes received" : "");
    return 0;
}
