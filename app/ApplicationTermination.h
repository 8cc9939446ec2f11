#pragma once

#include "platform/ui/TestHook.h"

namespace rr {

// Ends the program from the event loop with the exit code.
void terminateApplication(int exitCode);

// A test hook: while one exists, terminateApplication only records the request.
class TerminationRecorder : public TestHook<TerminationRecorder> {
  public:
    int requests = 0;
    int lastExitCode = 0;
};

} // namespace rr
