/*
 * Starts the cloud server as a child process for a test and gives access to what it leaves behind.
 * The constructor does all the work and blocks: it makes the certificate, launches the server and
 * reads the port from its first output line. Any failure on the way leaves the port at 0, so
 * callers check isRunning() before using the rest. Certificate, database and outbox live in one
 * temporary directory that goes away with the object.
 */
#pragma once

#include <QDir>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <memory>

namespace rr::test {

// The reference cloud server run as its own program on loopback, with a certificate made for
// it: "localhost" and 127.0.0.1, signed by itself, so the client trusts it through its CA file.
class CloudServerProcess {
  public:
    explicit CloudServerProcess(const QString& program, const QStringList& extraArguments = {})
    {
        const QString cert = m_dir.filePath(QStringLiteral("cert.pem"));
        const QString key = m_dir.filePath(QStringLiteral("key.pem"));
        QProcess openssl;
        openssl.start(QStringLiteral("openssl"),
                      {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"),
                       QStringLiteral("rsa:2048"), QStringLiteral("-nodes"), QStringLiteral("-keyout"), key,
                       QStringLiteral("-out"), cert, QStringLiteral("-days"), QStringLiteral("2"),
                       QStringLiteral("-subj"), QStringLiteral("/CN=localhost"), QStringLiteral("-addext"),
                       QStringLiteral("subjectAltName=DNS:localhost,IP:127.0.0.1")});
        if (!openssl.waitForFinished(60000) || openssl.exitCode() != 0)
            return;
        m_process.setProcessChannelMode(QProcess::SeparateChannels);
        // Port 0 lets the system pick a free port, so several servers can run side by side; the
        // real number comes back in the startup line.
        m_process.start(program, QStringList{QStringLiteral("--port"), QStringLiteral("0"),
                                             QStringLiteral("--certificate"), cert, QStringLiteral("--key"),
                                             key, QStringLiteral("--database"), databasePath(),
                                             QStringLiteral("--outbox"), outboxPath()} +
                                     extraArguments);
        if (!m_process.waitForStarted(10000))
            return;
        QByteArray line;
        // Output may arrive in pieces, so it is gathered until a line is complete. The loop also
        // ends when nothing comes for 20 seconds or the process exits.
        while (!line.contains('\n') && m_process.waitForReadyRead(20000))
            line += m_process.readAllStandardOutput();
        // The prefix is 13 characters long, so "listening on 4711" gives 4711. Text that is not a
        // number gives 0, which counts as not started.
        if (line.startsWith("listening on "))
            m_port = line.mid(13).trimmed().toInt();
    }
    ~CloudServerProcess()
    {
        // Asks the server to stop and kills it if it is still there after 5 seconds. The last wait
        // lets a killed process finish before its directory is removed.
        m_process.terminate();
        if (!m_process.waitForFinished(5000))
            m_process.kill();
        m_process.waitForFinished(5000);
    }

    // Tells whether startup succeeded. The port is not reset afterwards, so a server that exits
    // later still counts as running here.
    bool isRunning() const { return m_port > 0; }
    int port() const { return m_port; }
    QString caFile() const { return m_dir.filePath(QStringLiteral("cert.pem")); }
    QString databasePath() const { return m_dir.filePath(QStringLiteral("cloud.sqlite")); }
    QString outboxPath() const { return m_dir.filePath(QStringLiteral("outbox")); }
    // Reading empties the buffer, so each call returns only what was written since the one before.
    QString errors() { return QString::fromLocal8Bit(m_process.readAllStandardError()); }
    // Every byte the server keeps: the database with its write-ahead log.
    QByteArray storedBytes() const
    {
        QByteArray all;
        // Recent SQLite commits may be in the log only, so a search of the main file alone could
        // miss them. A log that does not exist is skipped.
        for (const QString& suffix : {QString(), QStringLiteral("-wal")}) {
            QFile file(databasePath() + suffix);
            if (file.open(QIODevice::ReadOnly))
                all += file.readAll();
        }
        return all;
    }
    // The sign-in links mailed so far, oldest first.
    QStringList mailedLinks() const
    {
        QStringList links;
        const QDir outbox(outboxPath());
        // The order comes from sorting by file name, so it is oldest first only as long as the
        // names sort by time.
        for (const QString& name : outbox.entryList({QStringLiteral("*.eml")}, QDir::Files, QDir::Name)) {
            QFile file(outbox.filePath(name));
            if (!file.open(QIODevice::ReadOnly))
                continue;
            for (const QByteArray& line : file.readAll().split('\n'))
                if (line.startsWith("https://"))
                    links.append(QString::fromUtf8(line));
        }
        return links;
    }

  private:
    // Declared before the process so that it is destroyed after it, and the files stay in place
    // while the server may still use them.
    QTemporaryDir m_dir;
    QProcess m_process;
    int m_port = 0;
};

} // namespace rr::test
