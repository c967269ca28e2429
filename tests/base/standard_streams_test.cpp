#include "base/standard_streams.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"

namespace zarn::test {
namespace {

// What the child found, as its exit code.
enum Finding {
    ALL_WELL = 0,
    NOT_OPENED = 10,     // open_standard_streams gave false
    STREAM_CLOSED = 20,  // + fd: a standard descriptor is still closed
    NOT_NULL = 30,       // + fd: a closed one is open on something but /dev/null
    MOVED = 40,          // + fd: one that was open no longer holds what it held
    WRONG_MODE = 50,     // + fd: opened for the wrong direction
    FILE_LOW = 60,       // a file opened afterwards got a standard descriptor
};

struct Identity {
    dev_t dev = 0;
    ino_t ino = 0;
    bool operator==(const Identity&) const = default;
};

bool identify(int fd, Identity& id) {
    struct stat st {};
    if (fstat(fd, &st) != 0) return false;
    id = {st.st_dev, st.st_ino};
    return true;
}

// Runs in a child with `closed` closed: open_standard_streams, then a file.
[[noreturn]] void child(const std::vector<int>& closed, const std::string& file) {
    Identity before[3];
    for (int fd = 0; fd <= 2; ++fd) identify(fd, before[fd]);
    for (const int fd : closed) close(fd);
    if (!open_standard_streams()) _exit(NOT_OPENED);
    struct stat null_stat {};
    if (stat("/dev/null", &null_stat) != 0) _exit(NOT_NULL);
    const Identity null{null_stat.st_dev, null_stat.st_ino};
    for (int fd = 0; fd <= 2; ++fd) {
        const bool was_closed = std::find(closed.begin(), closed.end(), fd) != closed.end();
        Identity now{};
        if (!identify(fd, now)) _exit(STREAM_CLOSED + fd);
        if (was_closed && now != null) _exit(NOT_NULL + fd);
        if (!was_closed && now != before[fd]) _exit(MOVED + fd);
        const int access = fcntl(fd, F_GETFL) & O_ACCMODE;
        if (was_closed && access != (fd == 0 ? O_RDONLY : O_WRONLY)) _exit(WRONG_MODE + fd);
    }
    const int opened = open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (opened <= 2) _exit(FILE_LOW);
    _exit(ALL_WELL);
}

TEST(StandardStreams, ClosedOnesAreOpenedOnDevNullAndFilesGetNoneOfThem) {
    TempDir dir;
    const std::string file = dir.at("opened");
    const std::vector<std::vector<int>> cases = {{}, {0}, {1}, {2}, {0, 1}, {1, 2}, {0, 2}, {0, 1, 2}};
    for (const std::vector<int>& closed : cases) {
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) child(closed, file);
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFEXITED(status)) << ::testing::PrintToString(closed);
        EXPECT_EQ(WEXITSTATUS(status), ALL_WELL) << "closed " << ::testing::PrintToString(closed);
        unlink(file.c_str());
    }
}

// Past a file-size limit a write fails with EFBIG; the program is not
// killed by SIGXFSZ.
TEST(StandardStreams, WritePastTheFileSizeLimitFailsInsteadOfKilling) {
    TempDir dir;
    const std::string file = dir.at("limited");
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        const rlimit limit{16, 16};
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0 || !open_standard_streams()) _exit(1);
        const int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const char bytes[32] = {};
        if (fd < 0 || write(fd, bytes, sizeof bytes) != 16) _exit(2);
        _exit(write(fd, bytes, sizeof bytes) == -1 && errno == EFBIG ? 0 : 3);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
}  // namespace zarn::test
