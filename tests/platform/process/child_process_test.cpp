#include "platform/process/child_process.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"
#include "tests/support/test_files.h"

namespace zarn::test {
namespace {

using namespace zarn::host;

// Runs `argv` with its output in a temporary file; the exit status and what
// it wrote.
struct Ran {
    int status = -1;
    std::string output;
};

Ran run_child(const std::vector<std::string>& argv, const std::vector<std::string>* environment) {
    const TempDir dir;
    const std::string name = dir.at("output");
    const int out = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
    EXPECT_GE(out, 0);
    ChildSetup setup;
    setup.output_fd = out;
    setup.null_input = true;
    setup.environment = environment;
    Ran ran;
    const pid_t pid = start_child(argv[0], argv, setup).value;
    EXPECT_GT(pid, 0) << argv[0];
    if (pid > 0) ran.status = exit_status_of(wait_for_child(pid));
    close(out);
    ran.output = read_file(name).value_or("");
    return ran;
}

// The child gets the environment given, whole, and this process named as
// its parent last, in place of a parent named before.
TEST(ChildProcess, ChildGetsTheEnvironmentGivenWhole) {
    const std::string parent = "ZARN_PARENT_PID=" + std::to_string(getpid()) + "\n";
    const std::vector<std::string> given = {"A=1", "ZARN_PARENT_PID=1", "B=two words", "ZARN_DRIVES=ZD1;-;"};
    const Ran ran = run_child({"/usr/bin/env"}, &given);
    EXPECT_EQ(ran.status, 0);
    EXPECT_EQ(ran.output, "A=1\nB=two words\nZARN_DRIVES=ZD1;-;\n" + parent);

    const std::vector<std::string> none;
    const Ran empty = run_child({"/usr/bin/env"}, &none);  // empty is empty, not this process's
    EXPECT_EQ(empty.status, 0);
    EXPECT_EQ(empty.output, parent);
}

// A child that does not start says why in errno.
TEST(ChildProcess, AFailedStartLeavesItsReasonInErrno) {
    // One entry longer than the 128 KiB Linux passes in a single string.
    const std::vector<std::string> too_big = {"BIG=" + std::string(200 * 1024, 'x')};
    ChildSetup big;
    big.environment = &too_big;
    struct Case {
        const char* path;
        const ChildSetup* setup;
        int error;
    };
    const ChildSetup plain;
    const TempDir dir;
    const std::string not_executable = dir.at("not-executable");
    write_file(not_executable, "", 0600);  // no one may run it
    const Case cases[] = {
        {"/usr/bin/env", &big, E2BIG},
        {"/nonexistent/program", &plain, ENOENT},
        {not_executable.c_str(), &plain, EACCES},
    };
    for (const Case& c : cases) {
        const HostResult<pid_t> started = start_child(c.path, {}, *c.setup);
        EXPECT_EQ(started.error, c.error) << c.path << ": " << std::strerror(started.error);
    }
}

// A set-up step that fails (here a descriptor past the table, which the
// output's dup2 refuses) fails the start: nothing runs with half a set-up.
TEST(ChildProcess, AFailedSetUpStepStartsNothing) {
    const TempDir dir;
    const std::string marker = dir.at("ran");
    ChildSetup setup;
    setup.output_fd = 1 << 24;
    EXPECT_EQ(start_child("/bin/sh", {"sh", "-c", "echo > '" + marker + "'"}, setup).error, EBADF);
    usleep(100 * 1000);
    EXPECT_FALSE(read_file(marker).has_value());
}

// Every program here ignores SIGXFSZ; the programs it starts get it back at
// its default, as a program started from a shell has it.
TEST(ChildProcess, IgnoredFileSizeSignalIsBackAtItsDefaultInTheChild) {
    struct sigaction before {};
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGXFSZ, &ignore, &before);
    const Ran ran = run_child({"/bin/grep", "^SigIgn:", "/proc/self/status"}, nullptr);
    sigaction(SIGXFSZ, &before, nullptr);
    ASSERT_EQ(ran.status, 0) << ran.output;
    const unsigned long long ignored = std::stoull(ran.output.substr(ran.output.find(':') + 1), nullptr, 16);
    EXPECT_EQ(ignored & (1ull << (SIGXFSZ - 1)), 0u) << ran.output;
}

TEST(ChildProcess, WithoutOneTheChildGetsThisProcesssEnvironment) {
    setenv("ZARN_CHILD_TEST", "as it is now", 1);
    const Ran ran = run_child({"/usr/bin/env"}, nullptr);
    unsetenv("ZARN_CHILD_TEST");
    EXPECT_EQ(ran.status, 0);
    EXPECT_NE(ran.output.find("\nZARN_CHILD_TEST=as it is now\n"), std::string::npos) << ran.output;
}

TEST(ChildProcess, WaitStatusAndExitStatus) {
    struct Case {
        const char* script;
        int exit_status;
    };
    const Case cases[] = {
        {"exit 0", 0},
        {"exit 3", 3},
        {"exit 255", 255},
        {"kill -TERM $$", 128 + SIGTERM},
    };
    for (const Case& c : cases) {
        const pid_t pid = start_child("/bin/sh", {"sh", "-c", c.script}, ChildSetup{}).value;
        ASSERT_GT(pid, 0);
        int wait_status = 0;
        while (!child_has_ended(pid, wait_status)) usleep(1000);
        EXPECT_EQ(exit_status_of(wait_status), c.exit_status) << c.script;
        if (WIFEXITED(wait_status)) {
            EXPECT_EQ(WEXITSTATUS(wait_status), c.exit_status) << c.script;
        }

        const pid_t again = start_child("/bin/sh", {"sh", "-c", c.script}, ChildSetup{}).value;
        ASSERT_GT(again, 0);
        const int waited = wait_for_child(again);
        EXPECT_EQ(waited, wait_status) << c.script;  // the same wait status either way
        EXPECT_EQ(exit_status_of(waited), c.exit_status) << c.script;
    }
    EXPECT_EQ(exit_status_of(CHILD_LOST), -1);
    EXPECT_EQ(start_child("/nonexistent/program", {"program"}, ChildSetup{}).error, ENOENT);
}

// The end descriptor is not readable while the child runs, turns readable
// when it ends, and the child can then be waited for at once.
TEST(ChildProcess, EndDescriptorTurnsReadableWhenTheChildEnds) {
    const pid_t pid = start_child("/bin/sleep", {"sleep", "60"}, ChildSetup{}).value;
    ASSERT_GT(pid, 0);
    const int end = child_end_descriptor(pid);
    if (end < 0) {
        kill(pid, SIGKILL);
        wait_for_child(pid);
        GTEST_SKIP() << "this host gives no descriptor for a child's end";
    }
    pollfd p{end, POLLIN, 0};
    EXPECT_EQ(poll(&p, 1, 0), 0);
    ASSERT_EQ(kill(pid, SIGTERM), 0);
    p.revents = 0;
    // Bounded only so that a fault fails rather than hangs.
    ASSERT_EQ(poll(&p, 1, 30000), 1);
    EXPECT_NE(p.revents & POLLIN, 0);
    int wait_status = 0;
    EXPECT_TRUE(child_has_ended(pid, wait_status));
    EXPECT_EQ(exit_status_of(wait_status), 128 + SIGTERM);
    close(end);
}

}  // namespace
}  // namespace zarn::test
