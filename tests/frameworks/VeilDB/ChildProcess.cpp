/*
 * Starts a helper program with its standard output on a pipe, so a test can follow it line by
 * line, kill it and learn how it ended. The constructor spawns it, readLine serves lines from a
 * buffer filled by blocking reads, and readRemainingLines repeats that until an empty result. The
 * destructor kills and reaps a child not yet waited for, then closes the pipe.
 */
#include "ChildProcess.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace rr::veildb::test {

ChildProcess::ChildProcess(const std::vector<std::string>& arguments)
{
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // dup2 leaves close-on-exec off on the copy, so the child keeps the pipe only as its standard
    // output. The parent closes its own write end below, or its reads would never see the end.
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    std::vector<std::string> all{VEILDB_TEST_CHILD};
    all.insert(all.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& a : all)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    const int rc = ::posix_spawn(&m_pid, VEILDB_TEST_CHILD, &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    m_out = fds[0];
    if (rc != 0)
        throw std::runtime_error("posix_spawn");
}

ChildProcess::~ChildProcess()
{
    if (m_pid > 0) {
        kill();
        wait();
    }
    if (m_out >= 0)
        ::close(m_out);
}

std::string ChildProcess::readLine()
{
    for (;;) {
        const auto newline = m_buffer.find('\n');
        if (newline != std::string::npos) {
            std::string line = m_buffer.substr(0, newline);
            m_buffer.erase(0, newline + 1);
            return line;
        }
        char chunk[256];
        const ssize_t n = ::read(m_out, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR)
            continue;
        // Text after the last newline is dropped, so a child killed while printing a number never
        // yields a cut one.
        if (n <= 0)
            return {};
        m_buffer.append(chunk, static_cast<std::size_t>(n));
    }
}

std::vector<std::string> ChildProcess::readRemainingLines()
{
    std::vector<std::string> lines;
    for (std::string line = readLine(); !line.empty(); line = readLine())
        lines.push_back(line);
    return lines;
}

void ChildProcess::kill()
{
    if (m_pid > 0)
        ::kill(m_pid, SIGKILL);
}

int ChildProcess::wait()
{
    if (m_pid > 0) {
        while (::waitpid(m_pid, &m_status, 0) < 0 && errno == EINTR) {
        }
        // Forgetting the reaped id keeps kill() from signalling a reused one, and a second wait()
        // returns the stored status.
        m_pid = -1;
    }
    return m_status;
}

} // namespace rr::veildb::test
