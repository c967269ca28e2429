#include "platform/dos/host_path_walk.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "platform/dos/drive_paths.h"
#include "platform/dos/fat_volume.h"
#include "tests/support/drive_test_support.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_files.h"

namespace zarn::test {
namespace {

using namespace zarn::host;

// Drive A: a disk with mixed-case names; drive C: a hard disk. A is
// current with "Games" as its current directory.
class HostPathWalkTest : public ::testing::Test {
protected:
    void SetUp() override {
        write_file(dir.at("a/splice.exe"), "s");
        write_file(dir.at("a/Games/Sub/x.dat"), "x");
        write_file(dir.at("a/A Very Long Directory Name/File Name.Text"), "t");
        // Two names that differ only in case need a case-sensitive host file system. They let the
        // cases tell an exact match from a case-blind one: "dup" matches neither exactly, and
        // "DUP" wins because 'U' sorts before 'u' in byte order.
        make_dirs(dir.at("a/Dup"));
        make_dirs(dir.at("a/DUP"));
        make_dirs(dir.at("c"));
        make_dirs(dir.at("outside"));
        ASSERT_EQ(symlink("Games/Sub", dir.at("a/inlink").c_str()), 0);
        ASSERT_EQ(symlink(dir.at("outside").c_str(), dir.at("a/outlink").c_str()), 0);
        // Resolved from a/Games, the two ".." steps climb past the root of drive A to the sibling
        // directory "outside".
        ASSERT_EQ(symlink("../../outside", dir.at("a/Games/uplink").c_str()), 0);
        ASSERT_EQ(symlink("nowhere", dir.at("a/dangling").c_str()), 0);
        table = make_table({{'A', {dir.at("a")}}, {'C', {dir.at("c")}}});
        // Drives are numbered from 1 for A, so C is 3 in the cases below.
        table.drive(1)->current_dir = "Games";
    }

    TempDir dir;
    DriveTable table;
};

TEST_F(HostPathWalkTest, ResolvesInsideTheDrive) {
    struct Case {
        const char* path;
        int drive;
        const char* below_root;
        bool parent_exists;
    };
    const Case cases[] = {
        {"A:\\SPLICE.EXE", 1, "splice.exe", true},  // case ignored, host spelling kept
        {"a:\\splice.EXE", 1, "splice.exe", true},
        {"\\Splice.Exe", 1, "splice.exe", true},       // current drive
        {"SUB\\X.DAT", 1, "Games\\Sub\\x.dat", true},  // relative to A's current directory
        {"A:SUB", 1, "Games\\Sub", true},
        {"A:", 1, "Games", true},  // the drive's current directory
        {"C:", 3, "", true},
        {"C:\\", 3, "", true},
        {"..\\..\\..\\SPLICE.EXE", 1, "splice.exe", true},  // ".." stops at the root
        {"\\..\\..", 1, "", true},
        {".\\SUB\\.\\..\\SUB", 1, "Games\\Sub", true},
        {"/games/sub//X.DAT", 1, "Games\\Sub\\x.dat", true},  // "/" separates too
        {"\\A VERY LONG DIRECTORY NAME\\FILE NAME.TEXT", 1, "A Very Long Directory Name\\File Name.Text", true},
        {"C:\\NEW\\New.Txt", 3, "NEW\\New.Txt", false},  // new names keep the name as given
        {"C:NewFile.TXT", 3, "NewFile.TXT", true},
        {"\\SPLICE.EXE\\INSIDE", 1, "splice.exe\\INSIDE", false},  // below a file
        {"\\Dup", 1, "Dup", true},                                 // the exact name first
        {"\\dup", 1, "DUP", true},                                 // else the first in byte order
        {"\\INLINK\\X.DAT", 1, "inlink\\x.dat", true},             // a link that stays inside
    };
    for (const Case& c : cases) {
        const DrivePath r = resolve_drive_path(table, c.path);
        ASSERT_EQ(r.status, PathStatus::ok) << c.path;
        EXPECT_EQ(r.drive, c.drive) << c.path;
        EXPECT_EQ(r.below_root, c.below_root) << c.path;
        EXPECT_EQ(r.parent_exists, c.parent_exists) << c.path;
        // The file the lookup leads to is the host file of that name.
        std::string host = table.drive(c.drive)->root();
        if (*c.below_root != '\0') host += "/" + host_path_below(c.below_root);
        const FileIdentity found = r.files->identity_of(r);
        EXPECT_TRUE(found == identity_of_path(host) && (found.known() || r.kind == NodeKind::missing)) << c.path;
    }
}

TEST_F(HostPathWalkTest, RefusesWhatLiesOutsideOrIsNoPath) {
    struct Case {
        const char* path;
        PathStatus status;
    };
    const Case cases[] = {
        {"B:X", PathStatus::no_drive},
        {"Z:", PathStatus::no_drive},
        {"", PathStatus::bad_name},
        {"1:X", PathStatus::bad_name},
        {"A:B:C", PathStatus::bad_name},
        {"X:Y:", PathStatus::bad_name},
        {"\\OUTLINK\\F", PathStatus::outside_mount},
        {"\\OUTLINK", PathStatus::outside_mount},
        {"UPLINK", PathStatus::outside_mount},  // relative link climbing out
        {"\\DANGLING", PathStatus::outside_mount},
    };
    for (const Case& c : cases) EXPECT_EQ(resolve_drive_path(table, c.path).status, c.status) << c.path;
    // The explicit length of 14 keeps the NUL and the "/x" after it in the view. Without it the
    // view would end after 11 characters and name the existing splice.exe.
    EXPECT_EQ(resolve_drive_path(table, std::string_view("\\SPLICE.EXE\0/x", 14)).status, PathStatus::bad_name);
    // With no drives in the table, even a path without a drive letter has no current drive to fall
    // back on.
    DriveTable empty;
    EXPECT_EQ(resolve_drive_path(empty, "X").status, PathStatus::no_drive);
}

}  // namespace
}  // namespace zarn::test
