#include "platform/dos/copy_command.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <thread>

#include "platform/dos/disk_mount.h"
#include "tests/support/drive_test_support.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_files.h"

namespace zarn::test {
namespace {

using namespace zarn::host;

// A source read from a host descriptor (a pipe here), as a directory drive's
// file is read; `fail_after` bytes on, reads fail as a damaged image's do.
class DescriptorSource final : public DriveFile {
public:
    explicit DescriptorSource(int fd, long fail_after = -1) : fd_(fd), fail_after_(fail_after) {}
    HostResult<size_t> read(std::span<uint8_t> out) override {
        if (fail_after_ >= 0 && given_ >= fail_after_) return HostError{EIO};
        const ssize_t got = ::read(fd_, out.data(), out.size());
        if (got < 0) return HostError{errno};
        given_ += got;
        return static_cast<size_t>(got);
    }
    unsigned mode() const override { return 0640; }

private:
    int fd_;
    long fail_after_;
    long given_ = 0;
};

// What a lookup of `name` finds at the root of host directory `dir`, a disk.
DrivePath on_disk(const std::string& dir, const std::string& name) {
    std::shared_ptr<const DriveFiles> files = open_drive_files(dir, identity_of_path(dir));
    DosPathNames names;
    names.drive = 3;
    names.names = {name};
    DrivePath out = files->look_up(names);
    out.drive = 3;
    out.files = std::move(files);
    return out;
}

// A file read whole, in many reads, arrives whole.
TEST(CopyDriveFile, CopiesAFileToAFile) {
    TempDir dir;
    std::string bytes(300000, '\0');
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
    write_file(dir.at("from"), bytes);
    const int in = open(dir.at("from").c_str(), O_RDONLY);
    const int out = open(dir.at("to").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(in, 0);
    ASSERT_GE(out, 0);
    DescriptorSource source(in);
    EXPECT_TRUE(copy_drive_file(source, *descriptor_writer(out)).ok());
    close(in);
    EXPECT_TRUE(read_file(dir.at("to")) == bytes);
}

// Which side failed, and for a write the errno it failed with.
TEST(CopyDriveFile, SaysWhichSideFailed) {
    TempDir dir;
    write_file(dir.at("from"), std::string(10000, 'x'));
    {
        const int in = open(dir.at("from").c_str(), O_RDONLY);
        const int out = open(dir.link_to("full", "/dev/full").c_str(), O_WRONLY);
        ASSERT_GE(in, 0);
        ASSERT_GE(out, 0);
        DescriptorSource source(in);
        const CopyOutcome outcome = copy_drive_file(source, *descriptor_writer(out));
        EXPECT_FALSE(outcome.read_failed);
        EXPECT_EQ(outcome.write_error, ENOSPC);
        close(in);
    }
    {
        const int in = open(dir.at("from").c_str(), O_RDONLY);
        const int out = open(dir.at("to").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE(in, 0);
        ASSERT_GE(out, 0);
        DescriptorSource source(in, 0);  // fails at its first read
        const CopyOutcome outcome = copy_drive_file(source, *descriptor_writer(out));
        EXPECT_TRUE(outcome.read_failed);
        EXPECT_EQ(outcome.write_error, 0);
        close(in);
    }
}

// Waits up to five seconds for a name to appear in `dir`.
bool wait_for_entry(const std::string& dir) {
    for (int tries = 0; tries < 500; ++tries) {
        if (!list_dir(dir).empty()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

// A copy from a pipe that never ends, ended by a signal while its new file
// is being written: the signal ends the program as it would have, and the
// hidden new file is gone.
TEST(CopyIntoPlace, ASignalDuringTheCopyLeavesNoNewFile) {
    for (const int sig : {SIGINT, SIGTERM, SIGHUP}) {
        TempDir dir;
        make_dirs(dir.at("c"));
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        ASSERT_EQ(write(fds[1], "some bytes", 10), 10);
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            close(fds[1]);
            DescriptorSource source(fds[0]);
            copy_into_place(source, on_disk(dir.at("c"), "target"));
            _exit(0);
        }
        close(fds[0]);
        EXPECT_TRUE(wait_for_entry(dir.at("c"))) << sig;
        const std::vector<std::string> during = list_dir(dir.at("c"));
        ASSERT_EQ(during.size(), 1u);
        EXPECT_TRUE(during[0].starts_with(".copy-")) << during[0];
        kill(pid, sig);
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        close(fds[1]);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << sig << ": status " << status;
        EXPECT_EQ(list_dir(dir.at("c")), std::vector<std::string>{}) << sig;
    }
}

// Once the copy is in place, the signals act as before.
TEST(CopyIntoPlace, AfterTheCopyTheSignalsAreAsBefore) {
    TempDir dir;
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    ASSERT_EQ(write(fds[1], "bytes", 5), 5);
    close(fds[1]);
    struct sigaction before {};
    sigaction(SIGINT, nullptr, &before);
    DescriptorSource source(fds[0]);
    EXPECT_TRUE(copy_into_place(source, on_disk(dir.path(), "target")).ok());
    close(fds[0]);
    EXPECT_EQ(read_file(dir.at("target")), "bytes");
    struct stat st {};
    ASSERT_EQ(stat(dir.at("target").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    struct sigaction after {};
    sigaction(SIGINT, nullptr, &after);
    EXPECT_EQ(after.sa_handler, before.sa_handler);
}

// A source that fails part way leaves the old target as it was and no new
// file beside it.
TEST(CopyIntoPlace, ASourceThatFailsLeavesTheTargetAsItWas) {
    TempDir dir;
    write_file(dir.at("target"), "old");
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    ASSERT_EQ(write(fds[1], "new bytes", 9), 9);
    close(fds[1]);
    DescriptorSource source(fds[0], 4);
    const CopyOutcome outcome = copy_into_place(source, on_disk(dir.path(), "target"));
    close(fds[0]);
    EXPECT_TRUE(outcome.read_failed);
    EXPECT_EQ(read_file(dir.at("target")), "old");
    EXPECT_EQ(list_dir(dir.path()), std::vector<std::string>{"target"});
}

}  // namespace
}  // namespace zarn::test
