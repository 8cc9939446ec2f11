// rurureru-autofill-host PLUGIN SERVICE...: plays the system's AutoFill for one request and
// prints the answer: "credential USER" or "cancel CODE".
#include "platform/foundation/ProcessHardening.h"
#include "platform/linux/CredentialProviderHost.h"

#include <QApplication>
#include <QTextStream>

int main(int argc, char** argv)
{
    rr::hardenProcess();
    QApplication app(argc, argv);
    QTextStream out(stdout);
    QTextStream err(stderr);
    const QStringList args = app.arguments();
    if (args.size() < 2) {
        err << "usage: rurureru-autofill-host PLUGIN [SERVICE-URL...]\n";
        return 2;
    }
    rr::CredentialProviderHost host;
    QString reason;
    if (!host.load(args.at(1), &reason)) {
        err << "cannot load " << args.at(1) << ": " << reason << "\n";
        return 1;
    }
    QList<rr::CredentialServiceIdentifier> services;
    for (qsizetype i = 2; i < args.size(); ++i)
        services.append({args.at(i), rr::CredentialServiceIdentifier::Type::URL});
    const auto answer = host.request(services);
    if (!answer.answered) {
        out << "timeout\n";
        return 1;
    }
    if (answer.credential)
        out << "credential " << answer.credential->user << "\n"; // the password is never printed
    else
        out << "cancel " << static_cast<int>(answer.error) << "\n";
    return 0;
}
