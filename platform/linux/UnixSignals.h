#pragma once

#include <QObject>

namespace rr {

// Turns SIGTERM, SIGINT and SIGHUP into a clean QCoreApplication::quit() on the event loop
// (a signal handler may only write to a pipe; the loop does the rest).
class UnixSignals : public QObject {
    Q_OBJECT
  public:
    static void quitOnTerminationSignals();

  signals:
    void terminationRequested(int signalNumber);

  private:
    explicit UnixSignals(QObject* parent);
    static UnixSignals* instance();
};

} // namespace rr
