// Drives over FAT images made by mkfs.fat and mtools: the two back ends
// answering alike, and the DOS services, `copy`, the interpreter and program
// search on an image drive beside a host directory.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/dos/command_interpreter.h"
#include "platform/dos/copy_command.h"
#include "platform/dos/drive_paths.h"
#include "platform/dos/fat_volume.h"
#include "platform/dos/host_dos.h"
#include "tests/fakes/fake_console.h"
#include "tests/support/drive_test_support.h"
#include "tests/support/fat_images.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_files.h"

namespace zarn::test {
namespace {

using namespace zarn::host;

// The bytes and modification time of a file, to show it unchanged.
struct Snapshot {
    std::optional<std::string> bytes;
    struct timespec mtime {};
    bool operator==(const Snapshot& o) const {
        return bytes == o.bytes && mtime.tv_sec == o.mtime.tv_sec && mtime.tv_nsec == o.mtime.tv_nsec;
    }
};
Snapshot snapshot(const std::string& path) {
    Snapshot s;
    s.bytes = read_file(path);
    struct stat st {};
    if (stat(path.c_str(), &st) == 0) s.mtime = st.st_mtim;
    return s;
}

// Drive A: a 1.44M install disk image; drive C: a host directory, current.
// The disk holds a DOS executable, a program that is no DOS executable, a
// batch file, an archive, a subdirectory, a deleted file and a long name.
class ImageDrive : public ::testing::Test {
protected:
    void SetUp() override {
        SKIP_WITHOUT_FAT_TOOLS();
        ASSERT_TRUE(image.format(1440, {"-n", "DISK1"}));
        ASSERT_TRUE(image.copy_in("INSTALL.EXE", {'M', 'Z', 0x90, 0}));
        ASSERT_TRUE(image.copy_in("TOOL.COM", {'#', '!', '/', 'b', 'i', 'n', '/', 't', 'r', 'u', 'e', '\n'}));
        ASSERT_TRUE(image.copy_in("OLD.EXE", {'M', 'Z'}));
        const std::string batch = "@copy A:_.QX1 C:\\FROMBAT.DAT\r\nREM done\r\n";
        ASSERT_TRUE(image.copy_in("SETUP.BAT", std::vector<uint8_t>(batch.begin(), batch.end())));
        ASSERT_TRUE(image.copy_in("_.QX1", archive));
        ASSERT_TRUE(image.copy_in("GONE.DAT", pattern(700, 2)));
        ASSERT_TRUE(image.make_dir("SUB"));
        ASSERT_TRUE(image.copy_in("SUB/INNER.DAT", pattern(1500, 3)));
        ASSERT_TRUE(image.copy_in("Long File Name.txt", pattern(10, 4)));
        ASSERT_TRUE(image.remove("GONE.DAT"));
        make_dirs(dir.at("c/GAMES"));
        write_file(dir.at("c/HOST.TXT"), "on the hard disk");
        write_file(dir.at("bin/install"), "#!/bin/true\n", 0755);
        write_file(dir.at("bin/tool"), "#!/bin/true\n", 0755);
        table = make_table({{'C', {dir.at("c")}}, {'A', {image.path()}}});
        before = snapshot(image.path());
    }
    void TearDown() override {
        if (before.bytes) {
            EXPECT_TRUE(snapshot(image.path()) == before) << "the image changed";
        }
    }

    TempDir dir;
    ToolImage image{dir, "disk1.img"};
    const std::vector<uint8_t> archive = pattern(5000, 1);
    DriveTable table;
    Snapshot before;
    FakeConsole console;
};

// The same tree on a host directory and on an image, looked up, listed and
// read through the one interface.
TEST_F(ImageDrive, BothBackEndsAnswerAlike) {
    write_file(dir.at("tree/INSTALL.EXE"), std::string("MZ\x90\0", 4));
    write_file(dir.at("tree/_.QX1"), text_of(archive));
    write_file(dir.at("tree/SUB/INNER.DAT"), text_of(pattern(1500, 3)));
    struct Case {
        std::string path;
        NodeKind kind;
        std::string below_root;
        bool parent_exists;
    };
    const std::vector<Case> cases = {
        {"\\", NodeKind::directory, "", true},
        {"install.exe", NodeKind::file, "INSTALL.EXE", true},
        {"Sub\\Inner.Dat", NodeKind::file, "SUB\\INNER.DAT", true},
        {"sub", NodeKind::directory, "SUB", true},
        {"SUB\\..\\_.qx1", NodeKind::file, "_.QX1", true},
        {"NOPE.TXT", NodeKind::missing, "NOPE.TXT", true},
        {"sub\\nope", NodeKind::missing, "SUB\\nope", true},
        {"NODIR\\X", NodeKind::missing, "NODIR\\X", false},
        {"INSTALL.EXE\\X", NodeKind::missing, "INSTALL.EXE\\X", false},
    };
    for (const std::string& disk : {dir.at("tree"), image.path()}) {
        SCOPED_TRACE(disk);
        const DriveTable t = make_table({{'A', {disk}}});
        for (const Case& c : cases) {
            const DrivePath found = resolve_drive_path(t, c.path);
            ASSERT_EQ(found.status, PathStatus::ok) << c.path;
            EXPECT_EQ(found.drive, 1);
            EXPECT_EQ(found.kind, c.kind) << c.path;
            EXPECT_EQ(found.below_root, c.below_root) << c.path;
            if (c.kind == NodeKind::missing) {
                EXPECT_EQ(found.parent_exists, c.parent_exists) << c.path;
            }
        }
        const DrivePath sub = resolve_drive_path(t, "SUB");
        const HostResult<std::vector<DriveEntry>> listing = sub.files->list(sub);
        ASSERT_TRUE(listing.ok());
        ASSERT_EQ(listing.value.size(), 1u);
        EXPECT_EQ(listing.value[0].name, "INNER.DAT");
        EXPECT_EQ(listing.value[0].size, 1500u);
        EXPECT_FALSE(listing.value[0].directory);
        const DrivePath inner = resolve_drive_path(t, "SUB\\INNER.DAT");
        EXPECT_EQ(read_drive_file(inner), text_of(pattern(1500, 3)));
        EXPECT_FALSE(read_drive_file(sub));
        EXPECT_EQ(inner.writable(), disk != image.path());
        EXPECT_EQ(inner.files->identity_of(inner).known(), disk != image.path());
    }
}

// DOS sees short names only: no deleted entry, no long name, no label.
TEST_F(ImageDrive, ImageNamesAreShortNames) {
    const DrivePath root = resolve_drive_path(table, "A:\\");
    const HostResult<std::vector<DriveEntry>> listing = root.files->list(root);
    ASSERT_TRUE(listing.ok());
    std::vector<std::string> names;
    for (const DriveEntry& e : listing.value) names.push_back(e.name);
    EXPECT_EQ(names, (std::vector<std::string>{"INSTALL.EXE", "TOOL.COM", "OLD.EXE", "SETUP.BAT", "_.QX1", "SUB",
                                               "LONGFI~1.TXT"}));
    EXPECT_EQ(resolve_drive_path(table, "A:GONE.DAT").kind, NodeKind::missing);
    EXPECT_EQ(resolve_drive_path(table, "A:Long File Name.txt").kind, NodeKind::missing);
    EXPECT_EQ(resolve_drive_path(table, "A:longfi~1.txt").kind, NodeKind::file);
}

// The access modes of this process's descriptors open on `file`.
std::vector<int> access_modes_on(const std::string& file) {
    std::vector<int> modes;
    for (const std::filesystem::directory_entry& fd : std::filesystem::directory_iterator("/proc/self/fd")) {
        std::error_code error;
        if (std::filesystem::read_symlink(fd.path(), error) != file) continue;
        const std::optional<std::string> info = read_file("/proc/self/fdinfo/" + fd.path().filename().string());
        if (!info) continue;
        const size_t at = info->find("flags:");
        if (at == std::string::npos) continue;
        modes.push_back(static_cast<int>(std::stoul(info->substr(at + 6), nullptr, 8)) & O_ACCMODE);
    }
    return modes;
}

// Every descriptor on the image, held by an open file on it, a lookup and a
// DOS handle, is open for reading only.
TEST_F(ImageDrive, TheImageIsOpenedForReadingOnly) {
    const DrivePath found = resolve_drive_path(table, "A:SUB\\INNER.DAT");
    ASSERT_EQ(found.kind, NodeKind::file);
    const HostResult<std::unique_ptr<DriveFile>> file = found.files->open(found);
    ASSERT_TRUE(file.ok());
    HostDos dos(table, console, query_host_free_space, StandInPrograms{dir.at("bin")});
    int16_t handle = -1;
    ASSERT_EQ(dos.open_for_reading("A:\\_.QX1", handle), 0);
    const std::vector<int> modes = access_modes_on(image.path());
    EXPECT_GE(modes.size(), 1u) << "no descriptor on the image";
    for (const int mode : modes) EXPECT_EQ(mode, O_RDONLY);
    EXPECT_EQ(dos.close_handle(handle), 0);
}

TEST_F(ImageDrive, DosServicesReadTheImageAndNeverWriteIt) {
    HostDos dos(table, console, query_host_free_space, StandInPrograms{dir.at("bin")});
    // Directories.
    EXPECT_EQ(dos.change_directory("A:sub"), 0);
    EXPECT_EQ(dos.table().drive(1)->current_dir, "SUB");
    EXPECT_EQ(dos.change_directory("A:\\"), 0);
    EXPECT_EQ(dos.change_directory("A:NOPE"), -1);
    EXPECT_EQ(dos.change_directory("A:_.QX1"), -1);
    EXPECT_EQ(dos.table().drive(1)->current_dir, "");
    // Opening.
    struct Open {
        const char* path;
        int16_t error;
    };
    for (const Open& c : {Open{"A:\\_.qx1", 0}, Open{"A:SUB\\INNER.DAT", 0}, Open{"A:NOPE", DOS_FILE_NOT_FOUND},
                          Open{"A:GONE.DAT", DOS_FILE_NOT_FOUND}, Open{"A:NODIR\\X", DOS_PATH_NOT_FOUND},
                          Open{"A:SUB", DOS_ACCESS_DENIED}, Open{"B:X", DOS_INVALID_DRIVE}}) {
        int16_t handle = -1;
        EXPECT_EQ(dos.open_for_reading(c.path, handle), c.error) << c.path;
        if (c.error == 0) {
            EXPECT_EQ(dos.close_handle(handle), 0) << c.path;
        }
    }
    // Writes fail as on a write-protected disk, and leave the image alone.
    EXPECT_EQ(dos.make_directory("A:\\NEW"), -1);
    EXPECT_EQ(dos.make_directory("A:\\SUB"), -1);
    EXPECT_EQ(dos.delete_file("A:\\_.QX1"), -1);
    EXPECT_EQ(dos.delete_file("A:\\NOPE"), -1);
    EXPECT_EQ(resolve_drive_path(table, "A:_.QX1").kind, NodeKind::file);
    // The host drive beside it is written as before.
    EXPECT_EQ(dos.make_directory("C:\\NEW"), 0);
    EXPECT_TRUE(std::filesystem::is_directory(dir.at("c/NEW")));
}

// An image drive reports its own geometry and no free cluster, since it
// cannot be written (the installer's survey then offers no image, however
// much room its volume has); the volume's own free clusters are as mtools
// counts them.
TEST(ImageDriveFreeSpace, TheVolumesGeometryAndNoFreeCluster) {
    SKIP_WITHOUT_FAT_TOOLS();
    struct Format {
        const char* what;
        unsigned size_kb;
        std::vector<std::string> options;
        uint16_t sectors_per_cluster;
        uint16_t total_clusters;
    };
    const Format formats[] = {
        {"1.44M", 1440, {}, 1, 2847},
        {"720K", 720, {}, 2, 713},
        {"16 MiB FAT16", 16384, {"-F", "16"}, 4, 8167},
    };
    for (const Format& f : formats) {
        SCOPED_TRACE(f.what);
        TempDir dir;
        ToolImage image(dir);
        ASSERT_TRUE(image.format(f.size_kb, f.options));
        ASSERT_TRUE(image.copy_in("DATA.BIN", pattern(10000, 5)));
        FakeConsole console;
        HostDos dos(make_table({{'A', {image.path()}}}), console);
        disk_free_info info{};
        ASSERT_EQ(dos.get_disk_free(1, info), 0);
        EXPECT_EQ(info.bytes_per_sector, 512);
        EXPECT_EQ(info.sectors_per_cluster, f.sectors_per_cluster);
        EXPECT_EQ(info.total_clusters, f.total_clusters);
        EXPECT_EQ(info.free_clusters, 0);
        const FatMount mount = open_fat_image(image.path());
        ASSERT_TRUE(mount.volume.has_value()) << mount.error;
        const uint32_t cluster = 512u * f.sectors_per_cluster;
        const FatSpace space = mount.volume->free_space();
        EXPECT_EQ(space.free_clusters, f.total_clusters - (10000 + cluster - 1) / cluster);
        EXPECT_EQ(int64_t{space.free_clusters} * cluster, image.mdir_free_bytes());
    }
}

// The image's back end refuses every write with EROFS, DOS's write-protect
// error, on files that are there and names that are not; the directory
// back end of drive C does each of them.
TEST_F(ImageDrive, TheBackEndRefusesEveryWriteOnTheImage) {
    const DrivePath file = resolve_drive_path(table, "A:\\_.QX1");
    const DrivePath sub = resolve_drive_path(table, "A:\\SUB");
    const DrivePath fresh = resolve_drive_path(table, "A:\\NEW.TXT");
    ASSERT_EQ(file.kind, NodeKind::file);
    ASSERT_EQ(sub.kind, NodeKind::directory);
    for (const WriteMode mode : {WriteMode::replace, WriteMode::append, WriteMode::create_new}) {
        EXPECT_EQ(file.files->open_for_writing(file, mode).error, EROFS);
        EXPECT_EQ(fresh.files->open_for_writing(fresh, mode).error, EROFS);
    }
    EXPECT_EQ(file.files->make_directory(fresh), EROFS);
    EXPECT_EQ(file.files->remove_directory(sub), EROFS);
    EXPECT_EQ(file.files->delete_file(file), EROFS);
    EXPECT_EQ(file.files->rename(file, fresh), EROFS);
    EXPECT_EQ(dos_error_of(EROFS, true), DOS_WRITE_PROTECT);
    HostDos dos(table, console);
    EXPECT_EQ(dos.make_directory("A:\\NEWDIR"), -1);
    EXPECT_EQ(dos.delete_file("A:\\_.QX1"), -1);

    const DrivePath made = resolve_drive_path(table, "C:\\MADE");
    ASSERT_EQ(made.files->make_directory(made), 0);
    const DrivePath out = resolve_drive_path(table, "C:\\MADE\\OUT.TXT");
    HostResult<std::unique_ptr<DriveWriter>> writer = out.files->open_for_writing(out, WriteMode::create_new);
    ASSERT_TRUE(writer.ok());
    const std::string_view bytes = "written";
    EXPECT_EQ(writer.value->write(std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size())), 0);
    EXPECT_EQ(writer.value->close(), 0);
    EXPECT_EQ(out.files->open_for_writing(out, WriteMode::create_new).error, EEXIST);
    const DrivePath written = resolve_drive_path(table, "C:\\MADE\\OUT.TXT");
    const DrivePath renamed = resolve_drive_path(table, "C:\\MADE\\RENAMED.TXT");
    EXPECT_EQ(written.files->rename(written, renamed), 0);
    EXPECT_EQ(read_file(dir.at("c/MADE/RENAMED.TXT")), "written");
    EXPECT_EQ(made.files->remove_directory(resolve_drive_path(table, "C:\\MADE")), ENOTEMPTY);
    const DrivePath gone = resolve_drive_path(table, "C:\\MADE\\RENAMED.TXT");
    EXPECT_EQ(gone.files->delete_file(gone), 0);
    EXPECT_EQ(made.files->remove_directory(resolve_drive_path(table, "C:\\MADE")), 0);
    EXPECT_FALSE(exists(dir.at("c/MADE")));
}

TEST_F(ImageDrive, CopyFromTheImageAndNotOntoIt) {
    const std::string_view from[] = {"A:_.QX1", "C:\\GAMES"};
    EXPECT_EQ(copy_command(table, from, console), 0);
    EXPECT_EQ(console.printed, "        1 file(s) copied\n");
    EXPECT_EQ(read_file(dir.at("c/GAMES/_.QX1")), text_of(archive));
    const std::string_view inner[] = {"a:\\sub\\inner.dat"};  // into C's current directory
    EXPECT_EQ(copy_command(table, inner, console), 0);
    EXPECT_EQ(read_file(dir.at("c/INNER.DAT")), text_of(pattern(1500, 3)));

    struct Refused {
        std::vector<std::string_view> args;
        std::string printed;
    };
    const Refused refused[] = {
        {{"C:HOST.TXT", "A:\\"}, "Write protect error writing drive A\n        0 file(s) copied\n"},
        {{"C:HOST.TXT", "A:\\NEW.TXT"}, "Write protect error writing drive A\n        0 file(s) copied\n"},
        {{"C:HOST.TXT", "A:\\_.QX1"}, "Write protect error writing drive A\n        0 file(s) copied\n"},
        {{"A:_.QX1", "A:\\SUB"}, "Write protect error writing drive A\n        0 file(s) copied\n"},
        {{"A:GONE.DAT", "C:\\"}, "File not found - A:GONE.DAT\n"},
        {{"A:SUB", "C:\\"}, "File not found - A:SUB\n"},
    };
    for (const Refused& c : refused) {
        console.printed.clear();
        EXPECT_EQ(copy_command(table, c.args, console), 1) << c.args[0];
        EXPECT_EQ(console.printed, c.printed) << c.args[0];
    }
    EXPECT_EQ(list_dir(dir.at("c")), (std::vector<std::string>{"GAMES", "HOST.TXT", "INNER.DAT"}));
}

// Every file found on an image stands for this system's DOS-side program of
// its name, and only for one of those: any other name cannot run, though a
// host program of that name lies among them. A batch file there is read
// through the image.
TEST_F(ImageDrive, ProgramsOnTheImage) {
    struct Case {
        const char* name;
        ProgramKind kind;
        std::string dos_path;
        std::string run_path;
    };
    const Case cases[] = {
        {"INSTALL", ProgramKind::stand_in, "A:\\INSTALL.EXE", dir.at("bin/install")},
        {"a:tool", ProgramKind::cannot_run, "A:\\TOOL.COM", ""},  // bin/tool is there, and no stand-in
        {"setup", ProgramKind::batch, "A:\\SETUP.BAT", ""},
        {"OLD", ProgramKind::cannot_run, "A:\\OLD.EXE", ""},
    };
    table.current_drive = 1;
    for (const Case& c : cases) {
        const std::optional<FoundProgram> found = find_program(table, c.name, "", StandInPrograms{dir.at("bin")});
        ASSERT_TRUE(found) << c.name;
        EXPECT_EQ(found->kind, c.kind) << c.name;
        EXPECT_EQ(found->dos_path, c.dos_path) << c.name;
        EXPECT_EQ(found->run_path, c.run_path) << c.name;
    }
    // On the DOS path from drive C.
    table.current_drive = 3;
    const std::optional<FoundProgram> on_path =
        find_program(table, "INSTALL", "C:\\GAMES;A:\\", StandInPrograms{dir.at("bin")});
    ASSERT_TRUE(on_path);
    EXPECT_EQ(on_path->kind, ProgramKind::stand_in);
    EXPECT_FALSE(find_program(table, "NOPE", "A:\\", StandInPrograms{dir.at("bin")}));

    table.current_drive = 1;
    HostDos dos(table, console, query_host_free_space, StandInPrograms{dir.at("bin")});
    EXPECT_EQ(run_command_line(dos, console, "SETUP"), 0);
    EXPECT_EQ(console.printed, "        1 file(s) copied\n");
    EXPECT_EQ(read_file(dir.at("c/FROMBAT.DAT")), text_of(archive));
}

// A child starts in the current directory of the current drive when that is
// a host directory; on an image there is none, and it starts at the root of
// the first drive whose disk is a directory, else where this program started.
TEST_F(ImageDrive, ChildWorkingDirectoryOnAnImageDrive) {
    const std::string started_in = std::filesystem::current_path().string();
    setenv("COMSPEC", "/opt/dos/command", 1);
    HostDos dos(table, console);
    ASSERT_EQ(dos.change_directory("C:\\GAMES"), 0);
    EXPECT_EQ(dos.run_command("one"), 0);
    dos.set_current_drive(1);
    EXPECT_EQ(dos.run_command("two"), 0);
    ASSERT_EQ(dos.change_directory("A:\\SUB"), 0);
    EXPECT_EQ(dos.run_command("three"), 0);
    ASSERT_EQ(console.runs.size(), 3u);
    EXPECT_EQ(console.runs[0].cwd, dir.at("c/GAMES"));
    EXPECT_EQ(console.runs[1].cwd, dir.at("c"));
    EXPECT_EQ(console.runs[2].cwd, dir.at("c"));
    DriveTable images_only = table;
    images_only.drives[2].disks.clear();
    images_only.current_drive = 1;
    std::filesystem::current_path(started_in);
    HostDos on_images(images_only, console);
    EXPECT_EQ(on_images.run_command("four"), 0);
    ASSERT_EQ(console.runs.size(), 4u);
    EXPECT_EQ(console.runs[3].cwd, started_in);
    std::filesystem::current_path(started_in);
    unsetenv("COMSPEC");
}

}  // namespace
}  // namespace zarn::test
