// rurureru-autofill-host PLUGIN SERVICE...: plays the system's AutoFill for one credential-list
// request and prints "credential USER" or "cancel CODE" (never the password).
// rurureru-autofill-host --json-lines PLUGIN: one JSON request a line on standard input, exactly
// one JSON answer line each on standard output (README.md, "AutoFill host").
#include "platform/foundation/ProcessHardening.h"
#include "platform/linux/AutoFillRequestLine.h"
#include "platform/linux/CredentialProviderHost.h"

#include <QApplication>
#include <QMetaObject>
#include <QTextStream>
#include <QThread>
#include <cstdio>
#include <deque>
#include <iostream>
#include <string>

namespace {

// Reads standard input on a thread of its own, so that the event loop (the extension's timers)
// keeps running between requests.
class LineReader final : public QThread {
  public:
    std::function<void(QByteArray)> line;
    std::function<void()> ended;

  protected:
    void run() override
    {
        std::string text;
        while (std::getline(std::cin, text)) {
            QByteArray bytes = QByteArray::fromStdString(text);
            QMetaObject::invokeMethod(
                qApp, [this, bytes] { line(bytes); }, Qt::QueuedConnection);
        }
        QMetaObject::invokeMethod(
            qApp, [this] { ended(); }, Qt::QueuedConnection);
    }
};

int runJsonLines(rr::CredentialProviderHost& host)
{
    std::deque<QByteArray> pending;
    bool inputEnded = false;
    bool busy = false;
    auto write = [](const QByteArray& answer) {
        std::fwrite(answer.constData(), 1, static_cast<size_t>(answer.size()), stdout);
        std::fputc('\n', stdout);
        std::fflush(stdout);
    };
    std::function<void()> drain = [&] {
        if (busy)
            return;
        busy = true; // a request's own event loop delivers further lines: they wait their turn
        while (!pending.empty()) {
            const QByteArray line = pending.front();
            pending.pop_front();
            if (line.trimmed().isEmpty())
                continue;
            const auto parsed = rr::AutoFillRequestLine::parse(line);
            if (!parsed.request) {
                write(rr::AutoFillRequestLine::errorLine(parsed.id, parsed.error));
                continue;
            }
            write(rr::AutoFillRequestLine::answerLine(parsed.id, host.request(*parsed.request)));
        }
        busy = false;
        if (inputEnded)
            QApplication::quit();
    };
    LineReader reader;
    reader.line = [&](QByteArray line) {
        pending.push_back(std::move(line));
        drain();
    };
    reader.ended = [&] {
        inputEnded = true;
        drain();
    };
    reader.start();
    const int status = QApplication::exec();
    reader.wait();
    return status;
}

} // namespace

int main(int argc, char** argv)
{
    rr::hardenProcess();
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    QTextStream out(stdout);
    QTextStream err(stderr);
    QStringList args = app.arguments();
    const bool jsonLines = args.size() > 1 && args.at(1) == QStringLiteral("--json-lines");
    if (jsonLines)
        args.removeAt(1);
    if (args.size() < 2) {
        err << "usage: rurureru-autofill-host PLUGIN [SERVICE-URL...]\n"
               "       rurureru-autofill-host --json-lines PLUGIN\n";
        return 2;
    }
    rr::CredentialProviderHost host;
    QString reason;
    if (!host.load(args.at(1), &reason)) {
        err << "cannot load " << args.at(1) << ": " << reason << "\n";
        return 1;
    }
    if (jsonLines)
        return runJsonLines(host);

    rr::CredentialProviderHost::Request request;
    for (qsizetype i = 2; i < args.size(); ++i)
        request.services.append({args.at(i), rr::CredentialServiceIdentifier::Type::URL});
    const auto answer = host.request(request);
    if (answer.credential)
        out << "credential " << answer.credential->user << "\n"; // the password is never printed here
    else
        out << "cancel " << static_cast<int>(answer.error) << "\n";
    return 0;
}
