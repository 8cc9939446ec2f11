/*
 * Ends the event loop with an exit code, unless an active recorder takes the request and counts it
 * instead.
 */
#include "app/ApplicationTermination.h"

#include <QCoreApplication>

namespace rr {

void terminateApplication(int exitCode)
{
    if (TerminationRecorder* recorder = TerminationRecorder::active()) {
        ++recorder->requests;
        recorder->lastExitCode = exitCode;
        return;
    }
    QCoreApplication::exit(exitCode);
}

} // namespace rr
