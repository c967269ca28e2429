/*
 * Runs the POSIX file helpers against real files, links, pipes and device nodes, and checks both
 * the results and the errno values they report. Tests that need files build them in a TempDir of
 * their own, so they do not depend on one another or on their order. Failures show up in three
 * ways: a false with errno set, the error of a HostResult, or a descriptor of -1. The descriptor
 * forms of same_file and is_directory are held to the same answers as the path forms.
 */
#include "platform/files/posix_files.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/drive_test_support.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_files.h"

namespace zarn::test {
namespace {

using namespace zarn::host;

// Bytes that differ from place to place, so that a lost or repeated chunk shows.
std::string pattern(size_t size) {
    std::string bytes(size, '\0');
    // The cast keeps the low eight bits, so i * 7 alone would repeat every 256 bytes and hide a
    // lost chunk of that size or a multiple of it. The i / 251 term shifts each stretch: byte 0 is
    // 0, byte 256 is 1 and byte 65536 is 5.
    for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(i * 7 + i / 251);
    return bytes;
}

TEST(PosixFiles, WriteAllPutsALargeBufferThroughAPipe) {
    // Far more than a pipe holds: write_all must go on after partial writes.
    const std::string bytes = pattern(1 << 20);
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    std::string received;
    // The pipe has to be drained while write_all runs. With both ends on one thread the write
    // would block for good once the pipe was full.
    std::thread reader([&] {
        char chunk[4096];
        ssize_t n;
        while ((n = read(fds[0], chunk, sizeof chunk)) > 0) received.append(chunk, static_cast<size_t>(n));
    });
    // The result is kept and checked after the join, because leaving the test with the thread
    // still joinable would terminate the process.
    const bool written = write_all(fds[1], bytes.data(), bytes.size());
    // Must come before the join: the reader's loop ends when read returns 0, which happens once
    // the write end is closed.
    close(fds[1]);
    reader.join();
    close(fds[0]);
    EXPECT_TRUE(written);
    EXPECT_EQ(received.size(), bytes.size());
    // Compared inside EXPECT_TRUE so that a failure does not print a megabyte of bytes twice.
    EXPECT_TRUE(received == bytes);
}

TEST(PosixFiles, WriteAllToAFullDeviceFailsWithItsErrno) {
    TempDir dir;
    // Every write to this device fails with ENOSPC, which gives a full disk without filling one.
    const int fd = open(dir.link_to("full", "/dev/full").c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    // Cleared so that the ENOSPC checked below cannot be left over from an earlier call.
    errno = 0;
    EXPECT_FALSE(write_all(fd, "x", 1));
    EXPECT_EQ(errno, ENOSPC);
    close(fd);
}

// One file under two names (a hard link, a symbolic link, another
// spelling) is the same file; a copy of it, or a name that is not there, is
// not. The descriptor form asks the same of the file open on it.
TEST(PosixFiles, SameFileIsTheSameDeviceAndInode) {
    TempDir dir;
    write_file(dir.at("file"), "bytes");
    // The same bytes under another inode, so comparing contents would give the wrong answer here.
    write_file(dir.at("copy"), "bytes");
    ASSERT_EQ(link(dir.at("file").c_str(), dir.at("hard").c_str()), 0);
    ASSERT_EQ(symlink("file", dir.at("soft").c_str()), 0);
    struct Case {
        std::string other;
        bool same;
    };
    const Case cases[] = {
        {dir.at("file"), true},         {dir.at("hard"), true},  {dir.at("soft"), true},
        {dir.path() + "/./file", true}, {dir.at("copy"), false}, {dir.at("missing"), false},
    };
    const int fd = open(dir.at("file").c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    for (const Case& c : cases) {
        EXPECT_EQ(same_file(dir.at("file"), c.other), c.same) << c.other;
        EXPECT_EQ(same_file(fd, c.other), c.same) << c.other;
    }
    close(fd);
    // A missing file has no device and inode to compare, so it is not even the same as itself.
    EXPECT_FALSE(same_file(dir.at("missing"), dir.at("missing")));
    EXPECT_FALSE(same_file(-1, dir.at("file")));
}

TEST(PosixFiles, ReadWholeFileOfAnEmptyFileIsEmpty) {
    TempDir dir;
    write_file(dir.at("empty"), "");
    const HostResult<std::vector<uint8_t>> content = read_whole_file(dir.at("empty"));
    // An empty vector could also come with a failure, so success is checked first.
    ASSERT_TRUE(content.ok());
    EXPECT_TRUE(content.value.empty());
}

TEST(PosixFiles, ReadWholeFileReadsALargeFileWhole) {
    TempDir dir;
    const std::string bytes = pattern(3 << 20);
    write_file(dir.at("large"), bytes);
    const HostResult<std::vector<uint8_t>> content = read_whole_file(dir.at("large"));
    ASSERT_TRUE(content.ok());
    EXPECT_EQ(content.value.size(), bytes.size());
    EXPECT_TRUE(std::string(content.value.begin(), content.value.end()) == bytes);
}

TEST(PosixFiles, ReadWholeFileOfAMissingFileIsENOENT) {
    TempDir dir;
    EXPECT_EQ(read_whole_file(dir.at("missing")).error, ENOENT);
}

TEST(PosixFiles, IsDirectoryAndIsRegularFileFollowSymbolicLinks) {
    TempDir dir;
    write_file(dir.at("file"), "x");
    make_dirs(dir.at("sub"));
    ASSERT_EQ(symlink(dir.at("file").c_str(), dir.at("link-to-file").c_str()), 0);
    ASSERT_EQ(symlink(dir.at("sub").c_str(), dir.at("link-to-sub").c_str()), 0);
    ASSERT_EQ(symlink(dir.at("missing").c_str(), dir.at("dangling").c_str()), 0);

    EXPECT_TRUE(is_directory(dir.at("sub")));
    EXPECT_TRUE(is_directory(dir.at("link-to-sub")));
    EXPECT_FALSE(is_directory(dir.at("file")));
    EXPECT_FALSE(is_directory(dir.at("missing")));
    // The link itself exists, but following it finds nothing, and that counts as no directory
    // rather than as an error.
    EXPECT_FALSE(is_directory(dir.at("dangling")));
    // The descriptor form asks the same of the file open on it.
    for (const char* name : {"sub", "link-to-sub", "file", "link-to-file"}) {
        const int fd = open(dir.at(name).c_str(), O_RDONLY);
        ASSERT_GE(fd, 0) << name;
        // Opening follows the link, so the descriptor refers to the target and both forms must
        // agree.
        EXPECT_EQ(is_directory(fd), is_directory(dir.at(name))) << name;
        close(fd);
    }
    EXPECT_FALSE(is_directory(-1));

    EXPECT_TRUE(is_regular_file(dir.at("file")));
    EXPECT_TRUE(is_regular_file(dir.at("link-to-file")));
    EXPECT_FALSE(is_regular_file(dir.at("sub")));
    EXPECT_FALSE(is_regular_file(dir.at("missing")));
    EXPECT_FALSE(is_regular_file(dir.at("dangling")));
    // It exists and can be opened, but it is a character device.
    EXPECT_FALSE(is_regular_file("/dev/null"));
}

// In the order given: files unlinked, directories removed once empty; a
// directory that still holds something stays, as does what it holds, and a
// missing path is passed over.
// A FIFO with no writer would block a plain open; this one must not.
TEST(PosixFiles, OpenRegularForReadingRefusesEveryOtherNodeWithoutBlocking) {
    TempDir dir;
    write_file(dir.at("file"), "bytes");
    // Set explicitly, since the umask may take bits away when a file is created.
    ASSERT_EQ(chmod(dir.at("file").c_str(), 0640), 0);
    make_dirs(dir.at("sub"));
    ASSERT_EQ(mkfifo(dir.at("fifo").c_str(), 0600), 0);
    unsigned mode = 0;
    const HostResult<int> opened = open_regular_for_reading(dir.at("file").c_str(), &mode);
    ASSERT_TRUE(opened.ok());
    const int fd = opened.value;
    // Equal to the permission bits alone: the file type bits that stat keeps in the same field are
    // not passed on.
    EXPECT_EQ(mode, 0640u);
    // However the open avoids waiting on a FIFO, the caller gets a descriptor in blocking mode.
    EXPECT_EQ(fcntl(fd, F_GETFL) & O_NONBLOCK, 0);
    // Close-on-exec keeps the descriptor from leaking into a program started later.
    EXPECT_NE(fcntl(fd, F_GETFD) & FD_CLOEXEC, 0);
    close(fd);
    // A directory has its own error, while a FIFO and a device are reported as if nothing of that
    // name were there. Should the open wait for a writer, the "fifo" case would hang instead of
    // failing.
    const struct {
        const char* name;
        int error;
    } refused[] = {{"sub", EISDIR}, {"fifo", ENOENT}, {"missing", ENOENT}, {"/dev/null", ENOENT}};
    for (const auto& c : refused) {
        SCOPED_TRACE(c.name);
        const std::string path = c.name[0] == '/' ? c.name : dir.at(c.name);
        EXPECT_EQ(open_regular_for_reading(path.c_str(), nullptr).error, c.error);
    }
}

TEST(PosixFiles, RemovePathsRemovesFilesThenTheDirectoriesTheyEmptied) {
    TempDir dir;
    write_file(dir.at("set/a/one"), "1");
    write_file(dir.at("set/two"), "2");
    write_file(dir.at("kept/mine"), "m");
    // The order matters: "set/a" follows the file in it, and "set" comes last, after all it held.
    // The missing path sits in the middle to show that the rest is still removed, and "kept" is
    // not empty, so it must stay.
    const std::vector<std::string> paths = {dir.at("set/a/one"), dir.at("set/missing"), dir.at("set/a"),
                                            dir.at("set/two"),   dir.at("kept"),        dir.at("set")};
    remove_paths(paths);
    EXPECT_EQ(list_dir(dir.path()), std::vector<std::string>{"kept"});
    EXPECT_EQ(list_dir(dir.at("kept")), std::vector<std::string>{"mine"});
}

TEST(PosixFiles, ListDirectoryGivesEveryNameButTheDotsAndFailsOnAFile) {
    TempDir dir;
    write_file(dir.at("file"), "x");
    make_dirs(dir.at("sub"));
    // Its name must be listed even though its target does not exist.
    ASSERT_EQ(symlink(dir.at("missing").c_str(), dir.at("dangling").c_str()), 0);
    HostResult<std::vector<std::string>> names = list_directory(dir.path());
    ASSERT_TRUE(names.ok());
    // A directory is read in whatever order the file system gives, so the names are sorted before
    // comparing.
    std::sort(names.value.begin(), names.value.end());
    EXPECT_EQ(names.value, (std::vector<std::string>{"dangling", "file", "sub"}));

    EXPECT_EQ(list_directory(dir.at("file")).error, ENOTDIR);
}

// Only a number naming an open descriptor counts.
TEST(PosixFiles, InheritedFdIsAnOpenDescriptorNamedByTheVariable) {
    const int open_fd = dup(STDERR_FILENO);
    ASSERT_GE(open_fd, 0);
    // Gives a number that was valid a moment ago. The system hands out the lowest free number
    // again, so a descriptor opened before the loop below could make this one valid and break the
    // case.
    const int closed_fd = dup(STDERR_FILENO);
    ASSERT_GE(closed_fd, 0);
    close(closed_fd);
    struct Case {
        std::string value;
        int fd;
    };
    // A digit string with a letter after it must be refused as a whole, not read up to the letter.
    // The last value is too large even for 64 bits and must not wrap round to some descriptor.
    const Case cases[] = {
        {std::to_string(open_fd), open_fd},
        {std::to_string(closed_fd), -1},
        {"", -1},
        {"x", -1},
        {std::to_string(open_fd) + "x", -1},
        {"-1", -1},
        {"99999999999999999999", -1},
    };
    for (const Case& c : cases) {
        setenv("ZARN_TEST_FD", c.value.c_str(), 1);
        EXPECT_EQ(inherited_fd("ZARN_TEST_FD"), c.fd) << "\"" << c.value << "\"";
    }
    unsetenv("ZARN_TEST_FD");
    // An unset variable, for which getenv gives null, is a separate case from the empty value
    // above.
    EXPECT_EQ(inherited_fd("ZARN_TEST_FD"), -1);
    close(open_fd);
}

TEST(PosixFiles, RunningProgramDirectoryHoldsThisTest) {
    const std::string dir = running_program_dir();
    // Without this, two empty strings would pass as equal below.
    ASSERT_FALSE(dir.empty());
    EXPECT_EQ(dir, bin_dir());
}

}  // namespace
}  // namespace zarn::test
