#include "platform/dos/directory_files.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "platform/dos/drive_paths.h"
#include "platform/dos/host_dos.h"
#include "tests/fakes/fake_console.h"
#include "tests/support/drive_test_support.h"
#include "tests/support/fat_images.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_files.h"

namespace zarn::test {
namespace {

using namespace zarn::host;
namespace fs = std::filesystem;

bool is_fifo(const std::string& path) {
    struct stat st {};
    return lstat(path.c_str(), &st) == 0 && S_ISFIFO(st.st_mode);
}

// A disk is the file that was mounted: another directory or image put at
// its path since is no disk in the drive, and the drive is not ready.
TEST(DirectoryFiles, ADiskReplacedSinceItWasMountedIsNotReady) {
    TempDir dir;
    write_file(dir.at("c/FILE.TXT"), "mounted");
    ToolImage image(dir, "a.img");
    if (!have_fat_tools()) GTEST_SKIP() << "no mkfs.fat and mtools";
    ASSERT_TRUE(image.format_floppy(1440));
    ASSERT_TRUE(image.copy_in("FILE.TXT", {'i', 'm', 'g'}));
    const DriveTable table = make_table({{'C', {dir.at("c")}}, {'A', {image.path()}}});
    EXPECT_EQ(read_drive_file(resolve_drive_path(table, "C:FILE.TXT")), "mounted");
    EXPECT_EQ(read_drive_file(resolve_drive_path(table, "A:FILE.TXT")), "img");

    // Each moved away and another put in its place, as a second user could.
    fs::rename(dir.at("c"), dir.at("c.moved"));
    write_file(dir.at("c/FILE.TXT"), "another directory");
    fs::copy_file(image.path(), dir.at("other.img"));
    fs::rename(image.path(), dir.at("a.moved"));
    fs::rename(dir.at("other.img"), image.path());
    for (const char* path : {"C:FILE.TXT", "A:FILE.TXT"})
        EXPECT_EQ(resolve_drive_path(table, path).status, PathStatus::not_ready) << path;
    FakeConsole console;
    HostDos dos(table, console);
    int16_t handle = -1;
    EXPECT_EQ(dos.open_for_reading("C:FILE.TXT", handle), DOS_DRIVE_NOT_READY);
    EXPECT_EQ(dos.make_directory("C:\\NEW"), -1);
    EXPECT_FALSE(fs::exists(dir.at("c/NEW")));

    // Put back, the same disks are in the drives again.
    fs::remove_all(dir.at("c"));
    fs::rename(dir.at("c.moved"), dir.at("c"));
    fs::rename(dir.at("a.moved"), image.path());
    EXPECT_EQ(read_drive_file(resolve_drive_path(table, "C:FILE.TXT")), "mounted");
    EXPECT_EQ(read_drive_file(resolve_drive_path(table, "A:FILE.TXT")), "img");
}

// A FIFO that takes a file's place between the lookup and the open is
// neither waited on nor written, and stays a FIFO.
TEST(DirectoryFiles, AFifoThatTookAFilesPlaceAfterTheLookupIsRefused) {
    TempDir dir;
    write_file(dir.at("c/IN.TXT"), "in");
    const DriveTable table = make_table({{'C', {dir.at("c")}}});
    const DrivePath in = resolve_drive_path(table, "C:IN.TXT");
    const DrivePath out = resolve_drive_path(table, "C:OUT.TXT");
    ASSERT_EQ(in.kind, NodeKind::file);
    ASSERT_EQ(out.kind, NodeKind::missing);
    fs::remove(dir.at("c/IN.TXT"));
    ASSERT_EQ(mkfifo(dir.at("c/IN.TXT").c_str(), 0600), 0);
    ASSERT_EQ(mkfifo(dir.at("c/OUT.TXT").c_str(), 0600), 0);
    EXPECT_EQ(in.files->open(in).error, ENOENT);
    for (const WriteMode mode : {WriteMode::replace, WriteMode::append})
        EXPECT_FALSE(out.files->open_for_writing(out, mode).ok()) << static_cast<int>(mode);
    EXPECT_EQ(out.files->open_for_writing(out, WriteMode::create_new).error, EEXIST);
    // With a reader on it the open itself would succeed: still refused.
    const int reader = open(dir.at("c/OUT.TXT").c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    EXPECT_EQ(out.files->open_for_writing(out, WriteMode::replace).error, EACCES);
    char byte = 0;
    EXPECT_LE(read(reader, &byte, 1), 0);  // nothing was written into it
    close(reader);
    EXPECT_TRUE(is_fifo(dir.at("c/IN.TXT")));
    EXPECT_TRUE(is_fifo(dir.at("c/OUT.TXT")));
}

// The root is the disk itself: never removed, never renamed, never written
// whole.
TEST(DirectoryFiles, TheRootStays) {
    TempDir dir;
    make_dirs(dir.at("c"));
    const DriveTable table = make_table({{'C', {dir.at("c")}}});
    const DrivePath root = resolve_drive_path(table, "C:\\");
    ASSERT_EQ(root.kind, NodeKind::directory);
    EXPECT_EQ(root.files->remove_directory(root), EBUSY);
    EXPECT_NE(root.files->delete_file(root), 0);
    WholeFile file(drive_place(root), ".t-");
    EXPECT_EQ(file.start(), EISDIR);
    EXPECT_TRUE(fs::is_directory(dir.at("c")));
    EXPECT_TRUE(fs::is_empty(dir.at("c")));
}

// A listing shows a link as what it leads to beneath the root, and leaves
// out a link that leads out of the drive or nowhere.
TEST(DirectoryFiles, AListingLeavesOutLinksThatLeadOut) {
    TempDir dir;
    write_file(dir.at("c/SUB/FILE.TXT"), "12345");
    write_file(dir.at("outside/BIG.TXT"), std::string(1000, 'x'));
    ASSERT_EQ(symlink("SUB/FILE.TXT", dir.at("c/INSIDE.TXT").c_str()), 0);
    ASSERT_EQ(symlink("SUB", dir.at("c/INDIR").c_str()), 0);
    ASSERT_EQ(symlink("../outside/BIG.TXT", dir.at("c/UP.TXT").c_str()), 0);
    ASSERT_EQ(symlink(dir.at("outside").c_str(), dir.at("c/ABS").c_str()), 0);
    ASSERT_EQ(symlink("nowhere", dir.at("c/DANGLING").c_str()), 0);
    const DriveTable table = make_table({{'C', {dir.at("c")}}});
    const DrivePath root = resolve_drive_path(table, "C:\\");
    const HostResult<std::vector<DriveEntry>> listing = root.files->list(root);
    ASSERT_TRUE(listing.ok());
    std::set<std::string> seen;
    for (const DriveEntry& e : listing.value) seen.insert(e.name + (e.directory ? "\\" : " " + std::to_string(e.size)));
    EXPECT_EQ(seen, (std::set<std::string>{"SUB\\", "INSIDE.TXT 5", "INDIR\\"}));
}

}  // namespace
}  // namespace zarn::test
