#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

namespace rr::veildb::test {

// The test child program (tools/VeilTestChild.cpp), with its standard output on a pipe.
class ChildProcess {
  public:
    explicit ChildProcess(const std::vector<std::string>& arguments);
    ~ChildProcess(); // kills the child if it still runs
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // The next line of output; empty at the end of the output.
    std::string readLine();
    // Every line until the child's output ends (the child has exited or was killed).
    std::vector<std::string> readRemainingLines();
    void kill();
    // The wait status (see waitpid).
    int wait();

  private:
    pid_t m_pid = -1;
    int m_out = -1;
    std::string m_buffer;
    int m_status = 0;
};

} // namespace rr::veildb::test
