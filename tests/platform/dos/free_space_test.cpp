/*
 * Checks how the host's free and total byte counts turn into the cluster fields that a DOS program
 * reads. It covers dos_disk_free as plain arithmetic, HostDos::get_disk_free with a lambda in
 * place of the host query, and query_host_free_space on real directories. A cluster here is 64
 * sectors of 512 bytes, 32768 bytes in all, so counts are rounded down to that unit and stop at
 * 65535. A drive that is there but cannot be written reports zero free clusters, and the call
 * still succeeds.
 */
#include "platform/dos/free_space.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/dos/host_dos.h"
#include "tests/fakes/fake_console.h"
#include "tests/support/drive_test_support.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_files.h"

namespace zarn::test {
namespace {

using namespace zarn::host;

constexpr uint64_t MIB = 1024 * 1024;

// The product fits in 32 bits because the cluster count is 16 bits wide: with these tests' cluster
// size it reaches at most 65535 * 64 * 512 = 2147450880.
uint32_t free_bytes(const disk_free_info& info) {
    return uint32_t{info.free_clusters} * info.sectors_per_cluster * info.bytes_per_sector;
}

// The host's answer reaches the installer through get_disk_free; the
// 12-megabyte rule sits right at the 384th cluster.
TEST(FreeSpace, HostBytesBecomeWholeClustersOfALargeDisk) {
    TempDir dir;
    make_dirs(dir.at("c"));
    struct Case {
        uint64_t available;
        uint64_t total;
        uint16_t free_clusters;
        uint16_t total_clusters;
    };
    // With 32768-byte clusters, 12 MiB is 12582912 bytes, exactly 384 clusters, and one byte less
    // gives 383. A count of 65536 would wrap to 0 in a 16-bit field, so it is held at 65535. In
    // the last row 10 MiB is 320 clusters, but 20 MiB free is 640, so the total is raised to 640.
    const Case cases[] = {
        {0, 0, 0, 0},
        {0, 100 * MIB, 0, 3200},
        {12 * MIB - 1, 100 * MIB, 383, 3200},
        {12 * MIB, 100 * MIB, 384, 3200},
        {32767, 32767, 0, 0},
        {uint64_t{65535} * 32768, uint64_t{65535} * 32768, 65535, 65535},
        {uint64_t{65536} * 32768, 4000000 * MIB, 65535, 65535},
        {uint64_t{1} << 50, uint64_t{1} << 51, 65535, 65535},
        {20 * MIB, 10 * MIB, 640, 640},  // never less total than free
    };
    for (const Case& c : cases) {
        FakeConsole console;
        FileIdentity asked;
        HostDos dos(make_table({{'C', {dir.at("c")}}}), console, [&](int host_dir, HostSpace& space) {
            // The descriptor's identity is kept to show that the query was made on the drive's own
            // directory.
            asked = identity_of(host_dir);
            space = {c.available, c.total};
            return true;
        });
        disk_free_info info{};
        ASSERT_EQ(dos.get_disk_free(3, info), 0) << c.available;
        EXPECT_TRUE(asked == identity_of_path(dir.at("c")));
        EXPECT_EQ(info.free_clusters, c.free_clusters) << c.available;
        EXPECT_EQ(info.total_clusters, c.total_clusters) << c.available;
        EXPECT_EQ(info.sectors_per_cluster, 64);
        EXPECT_EQ(info.bytes_per_sector, 512);
        // Rounding may lose bytes but must not promise more than the host has.
        EXPECT_LE(uint64_t{free_bytes(info)}, c.available);
    }
}

TEST(FreeSpace, TwelveMegabyteEdge) {
    EXPECT_EQ(free_bytes(dos_disk_free({12 * MIB, 12 * MIB})), 12 * MIB);
    // One byte short costs a whole cluster: 383 * 32768 = 12550144.
    EXPECT_LT(free_bytes(dos_disk_free({12 * MIB - 1, 12 * MIB})), 12 * MIB);
    EXPECT_EQ(free_bytes(dos_disk_free({~uint64_t{0}, ~uint64_t{0}})), 2147450880u);
}

TEST(FreeSpace, MissingDrivesAndFailedQueriesFail) {
    TempDir dir;
    make_dirs(dir.at("c"));
    FakeConsole console;
    bool answer = true;
    HostDos dos(make_table({{'C', {dir.at("c")}}}), console, [&](int, HostSpace& space) {
        space = {50 * MIB, 100 * MIB};
        return answer;
    });
    disk_free_info info{};
    // The query would succeed here, so these failures come from the drive number: 1, 2, 4 and 26
    // are letters not mounted, 27 and -1 are no letters at all.
    for (const int16_t drive : std::initializer_list<int16_t>{1, 2, 4, 26, 27, -1})
        EXPECT_NE(dos.get_disk_free(drive, info), 0) << drive;
    EXPECT_EQ(dos.get_disk_free(0, info), 0);  // the current drive, C
    EXPECT_EQ(info.free_clusters, 1600);
    // The lambda holds answer by reference, so the next call meets a failing query on a mounted
    // drive.
    answer = false;
    EXPECT_NE(dos.get_disk_free(3, info), 0);
}

TEST(FreeSpace, ADriveThatCannotBeWrittenHasNoFreeSpace) {
    // The fields stay those of the disk; only nothing is free on it.
    const disk_free_info read_only = dos_disk_free({50 * MIB, 100 * MIB, false});
    EXPECT_EQ(read_only.free_clusters, 0);
    EXPECT_EQ(read_only.total_clusters, 1600 * 2);
    EXPECT_EQ(read_only.sectors_per_cluster, 64);
    EXPECT_EQ(read_only.bytes_per_sector, 512);
    EXPECT_EQ(dos_disk_free({50 * MIB, 100 * MIB, true}).free_clusters, 1600);

    // Through the DOS services, as the survey asks: the call succeeds.
    TempDir dir;
    make_dirs(dir.at("c"));
    FakeConsole console;
    HostDos dos(make_table({{'C', {dir.at("c")}}}), console, [](int, HostSpace& space) {
        space = {50 * MIB, 100 * MIB, false};
        return true;
    });
    disk_free_info info{};
    // Starting from 7 shows that the zero below was written by the call.
    info.free_clusters = 7;
    EXPECT_EQ(dos.get_disk_free(3, info), 0);
    EXPECT_EQ(info.free_clusters, 0);
    EXPECT_EQ(info.total_clusters, 3200);
}

// The real query on a directory this user may not write. Run as root, the
// query runs in a child that has become nobody, since root may write a
// directory whatever its mode. (A read-only file system answers the same
// way; no test here mounts one.)
int open_directory(const std::string& path) { return open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); }

TEST(FreeSpace, RealQuerySaysWhenTheDirectoryCannotBeWritten) {
    TempDir dir;
    // The child may run as another user, who has to pass through this directory to reach the two
    // below it.
    ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
    make_dirs(dir.at("locked"));
    make_dirs(dir.at("open"));
    ASSERT_EQ(chmod(dir.at("locked").c_str(), 0555), 0);
    ASSERT_EQ(chmod(dir.at("open").c_str(), 0777), 0);
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    // The child reports by exit code, since a failed expectation in it would not reach the
    // parent's result. _exit skips destructors, so the child does not run TempDir's while the
    // parent still uses the directory.
    if (pid == 0) {
        // The group is changed first: once setuid has given up root, the process may no longer
        // change it.
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(10);
        HostSpace locked;
        HostSpace open;
        const int locked_dir = open_directory(dir.at("locked"));
        const int open_dir = open_directory(dir.at("open"));
        if (!query_host_free_space(locked_dir, locked) || !query_host_free_space(open_dir, open)) _exit(11);
        if (locked.writable) _exit(12);
        if (!open.writable) _exit(13);
        if (dos_disk_free(locked).free_clusters != 0) _exit(14);
        // Both directories lie in one file system, so a lack of write permission must not alter
        // the total.
        if (locked.total_bytes != open.total_bytes) _exit(15);
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "10 no nobody, 11 no answer, 12 locked writable, 13 open not writable, "
                                         "14 locked has free clusters, 15 totals differ";
}

TEST(FreeSpace, RealQueryReadsTheHostFileSystem) {
    TempDir dir;
    HostSpace space;
    const int fd = open_directory(dir.path());
    ASSERT_TRUE(query_host_free_space(fd, space));
    close(fd);
    EXPECT_GT(space.total_bytes, 0u);
    EXPECT_LE(space.available_bytes, space.total_bytes);
    // The result alone can show this failure, because space still holds numbers from the
    // successful call.
    EXPECT_FALSE(query_host_free_space(-1, space));
}

}  // namespace
}  // namespace zarn::test
