/*
 * Carries termination signals from the handler to the Qt event loop over a socket pair. onSignal()
 * writes the signal number as one byte to end 0, and a notifier on end 1 reads it and emits
 * terminationRequested(). The application object must exist first, as it becomes the parent and
 * the quit context.
 */
#include "platform/linux/UnixSignals.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace rr {

namespace {
int signalPipe[2] = {-1, -1};

void onSignal(int number)
{
    const unsigned char byte = static_cast<unsigned char>(number);
    [[maybe_unused]] ssize_t n = ::write(signalPipe[0], &byte, 1);
}
} // namespace

UnixSignals::UnixSignals(QObject* parent) : QObject(parent)
{
    // No handler is installed unless the pair exists, so on failure the signals keep their
    // previous disposition.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, signalPipe) != 0)
        return;
    auto* notifier = new QSocketNotifier(signalPipe[1], QSocketNotifier::Read, this);
    connect(notifier, &QSocketNotifier::activated, this, [this] {
        unsigned char byte = 0;
        if (::read(signalPipe[1], &byte, 1) == 1)
            emit terminationRequested(byte);
    });
    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int number : {SIGTERM, SIGINT, SIGHUP})
        ::sigaction(number, &action, nullptr);
}

UnixSignals* UnixSignals::instance()
{
    static UnixSignals* shared = new UnixSignals(QCoreApplication::instance());
    return shared;
}

void UnixSignals::quitOnTerminationSignals()
{
    // A second connection would call quit() twice for one signal.
    static bool connected = false;
    if (connected)
        return;
    connected = true;
    connect(instance(), &UnixSignals::terminationRequested, QCoreApplication::instance(),
            [] { QCoreApplication::quit(); });
}

} // namespace rr
