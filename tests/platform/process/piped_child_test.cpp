#include "platform/process/piped_child.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>
#include <string>
#include <vector>

namespace zarn::test {
namespace {

using namespace zarn::host;

// Keeps what the child wrote; with `extra_fd` set it waits on that too and,
// when it is readable, drains it and interrupts the child's process group.
struct RecordingWatch final : PipedChildWatch {
    std::string output_seen;
    int extra_fd = -1;
    int interrupts_sent = 0;

    void output(std::string_view bytes) override { output_seen += bytes; }
    std::size_t watch(std::span<pollfd, MAX_WATCHED_BESIDE_OUTPUT> fds) override {
        if (extra_fd < 0) return 0;
        fds[0] = pollfd{extra_fd, POLLIN, 0};
        return 1;
    }
    void woken(std::span<const pollfd> fds, pid_t child) override {
        if (fds.size() != 1 || fds[0].revents == 0) return;
        char byte;
        while (read(extra_fd, &byte, 1) == 1) {}
        kill(-child, SIGINT);
        ++interrupts_sent;
    }
};

// The shell's status; -1 when it did not start.
int run_shell(const std::string& script, RecordingWatch& watch) {
    const HostResult<int> run = run_piped_child("/bin/sh", {"sh", "-c", script}, nullptr, watch);
    return run.ok() ? run.value : -1;
}

TEST(PipedChild, OutputComesWholeAndInOrderAndTheStatusBack) {
    struct Case {
        const char* script;
        std::string output;
        int status;
    };
    const Case cases[] = {
        {"printf 'out\\n'; printf 'err' >&2; printf '\\n2'; exit 7", "out\nerr\n2", 7},
        {"head -c 300000 /dev/zero | tr '\\0' x", std::string(300000, 'x'), 0},
        {"cat; printf 'after stdin'", "after stdin", 0},  // stdin is /dev/null
        {"printf 'x'; kill -TERM $$", "x", 128 + SIGTERM},
    };
    for (const Case& c : cases) {
        RecordingWatch watch;
        EXPECT_EQ(run_shell(c.script, watch), c.status) << c.script;
        EXPECT_EQ(watch.output_seen, c.output) << c.script;
    }
    RecordingWatch watch;
    EXPECT_EQ(run_piped_child("/nonexistent/program", {"program"}, nullptr, watch).error, ENOENT);
    EXPECT_EQ(watch.output_seen, "");
}

// Something the child started may hold the pipe long after the child has
// ended: the run ends with the child, and what it wrote is all there.
TEST(PipedChild, EndsWithTheChildWhileWhatItStartedHoldsTheOutput) {
    RecordingWatch watch;
    EXPECT_EQ(run_shell("sleep 60 & echo \"left $!\"", watch), 0);
    ASSERT_EQ(watch.output_seen.rfind("left ", 0), 0u) << watch.output_seen;
    const pid_t left = static_cast<pid_t>(std::stol(watch.output_seen.substr(5)));
    EXPECT_EQ(kill(left, 0), 0) << "the process holding the pipe was waited for";
    kill(left, SIGKILL);
}

// The watch's own descriptor wakes the wait while the child runs, and it
// is handed the child that leads the process group.
TEST(PipedChild, TheWatchIsWokenByItsDescriptorAndReachesTheChild) {
    int wake[2];
    ASSERT_EQ(pipe2(wake, O_NONBLOCK | O_CLOEXEC), 0);
    ASSERT_EQ(write(wake[1], "k", 1), 1);
    RecordingWatch watch;
    watch.extra_fd = wake[0];
    EXPECT_EQ(run_piped_child("/bin/sleep", {"sleep", "60"}, nullptr, watch).value, 128 + SIGINT);
    EXPECT_EQ(watch.interrupts_sent, 1);
    close(wake[0]);
    close(wake[1]);
}

}  // namespace
}  // namespace zarn::test
