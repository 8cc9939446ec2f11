/*
 * Hardens a forked child, which inspects its own dumpable flag, core limit and umask and reports
 * the first mismatch as its exit code.
 */
#include "platform/foundation/ProcessHardening.h"

#include <gtest/gtest.h>

#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

// In a forked child, so that this test process stays dumpable for debuggers and sanitizers.
TEST(ProcessHardening, ChildIsNotDumpableWritesNoCoreAndCreatesOwnerOnlyFiles)
{
    ASSERT_EQ(::prctl(PR_GET_DUMPABLE, 0, 0, 0, 0), 1) << "the test process starts dumpable";
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::umask(0);
        // The umask was cleared just before, so the 077 found later comes from hardenProcess and
        // is not inherited. The child leaves through _exit, which skips the exit handlers copied
        // from the parent.
        if (!rr::hardenProcess())
            ::_exit(10);
        if (::prctl(PR_GET_DUMPABLE, 0, 0, 0, 0) != 0)
            ::_exit(11);
        struct rlimit core = {};
        if (::getrlimit(RLIMIT_CORE, &core) != 0 || core.rlim_cur != 0 || core.rlim_max != 0)
            ::_exit(12);
        // umask returns the old value while setting a new one, which is how it is read.
        if (::umask(0) != 077)
            ::_exit(13);
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0)
        << "10: refused, 11: still dumpable, 12: core limit not 0, 13: umask not 077";
    EXPECT_EQ(::prctl(PR_GET_DUMPABLE, 0, 0, 0, 0), 1);
}
