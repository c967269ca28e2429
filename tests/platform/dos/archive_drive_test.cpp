// Drives over archives made by the real tools (zip, 7z, tar with gzip and
// xz): the three shapes a disk set comes in, natural order, names as DOS
// sees them (names that differ only in case are one), the write-protect
// refusal, auto-swap across a changer, a table of damaged and hostile
// archives refused at mount or failing when read, and the 2 GiB that an
// archive's members may hold in all.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/dos/copy_command.h"
#include "platform/dos/disk_archive.h"
#include "platform/dos/disk_mount.h"
#include "platform/dos/drive_paths.h"
#include "platform/dos/fat_volume.h"
#include "platform/dos/host_dos.h"
#include "tests/fakes/fake_console.h"
#include "tests/support/drive_test_support.h"
#include "tests/support/fat_images.h"
#include "tests/support/run_program.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_archives.h"
#include "tests/support/test_files.h"

namespace zarn::test {
namespace {

using namespace zarn::host;

const std::vector<std::string> TOOLS = {"zip", "7z", "tar", "tar.gz", "tar.xz"};

// A tar at `archive` of members F01.DAT ... of `sizes` bytes (at least 1
// each), each zeros and a last byte 'Z', made by GNU tar from sparse files in `stage`: a few
// kilobytes however much its members hold. False (and nothing large left)
// when the file system keeps no holes or tar stores the zeros.
bool make_sparse_tar(const std::string& stage, const std::string& archive, const std::vector<uint64_t>& sizes) {
    std::filesystem::create_directories(stage);
    std::vector<std::string> argv = {"tar", "--sparse", "-cf", archive};
    bool sparse = true;
    for (size_t i = 0; i < sizes.size() && sparse; ++i) {
        const std::string name = (i < 9 ? "F0" : "F") + std::to_string(i + 1) + ".DAT";
        const std::string path = stage + "/" + name;
        write_file(path, "");
        std::filesystem::resize_file(path, sizes[i] - 1);
        std::ofstream(path, std::ios::app) << 'Z';
        struct stat st {};
        sparse = stat(path.c_str(), &st) == 0 && st.st_blocks * 512 <= 64 * 1024;
        argv.push_back(name);
    }
    const bool made = sparse && run_program({.argv = argv, .cwd = stage}).status == 0;
    std::filesystem::remove_all(stage);
    if (made && std::filesystem::file_size(archive) < (1u << 20)) return true;
    std::filesystem::remove(archive);
    return false;
}

// `count` empty files, F00001.DAT ... in folders of 1,000.
std::vector<ArchiveFile> many_members(size_t count) {
    std::vector<ArchiveFile> files;
    files.reserve(count);
    for (size_t i = 1; i <= count; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "D%03zu/F%05zu.DAT", i / 1000, i);
        files.push_back({name, ""});
    }
    return files;
}

class ArchiveDrive : public ::testing::Test {
protected:
    void SetUp() override {
        if (!have_archivers()) GTEST_SKIP() << NO_ARCHIVERS;
    }

    // Mounts `archive` on A; the error when it does not mount.
    std::string mount(const std::string& archive) {
        table = DriveTable{};
        const MountResult r = add_mount(table, "A=" + archive);
        return r.error;
    }
    std::optional<std::string> read_on_disk(int disk, const std::string& path) {
        put_disk(table, 1, disk);
        return read_drive_file(resolve_drive_path(table, "A:" + path));
    }

    TempDir dir;
    DriveTable table;
};

// Top folders make a changer in natural order (disk2 before disk10, the
// case of a name no matter), each folder's files found ignoring case; plain
// files make one disk, subdirectories included; long names are left out.
TEST_F(ArchiveDrive, FoldersAndPlainFilesFromEachTool) {
    for (const std::string folder : {"disk10", "Disk2", "disk1"})
        write_file(dir.at("folders/" + folder + "/_.qx1"),
                   text_of(pattern(3000, static_cast<uint32_t>(folder.size()))));
    write_file(dir.at("folders/disk1/SUB/inner.dat"), text_of(pattern(70000, 7)));
    write_file(dir.at("plain/INSTALL.EXE"), text_of(pattern(5000, 1)));
    write_file(dir.at("plain/sub/INNER.DAT"), text_of(pattern(1500, 2)));
    write_file(dir.at("plain/a long name.txt"), "left out");
    for (const std::string& tool : TOOLS) {
        SCOPED_TRACE(tool);
        const std::string folders = dir.at("folders." + tool);
        const std::string plain = dir.at("plain." + tool);
        ASSERT_TRUE(make_archive(tool, dir.at("folders"), folders));
        ASSERT_TRUE(make_archive(tool, dir.at("plain"), plain));

        ASSERT_EQ(mount(folders), "");
        const Drive& changer = *table.drive(1);
        ASSERT_EQ(changer.disks.size(), 3u);
        EXPECT_TRUE(changer.disks[0].ends_with("//disk1/"));
        EXPECT_TRUE(changer.disks[1].ends_with("//Disk2/"));
        EXPECT_TRUE(changer.disks[2].ends_with("//disk10/"));
        EXPECT_EQ(read_on_disk(0, "_.QX1"), text_of(pattern(3000, 5)));
        EXPECT_EQ(read_on_disk(0, "sub\\Inner.Dat"), text_of(pattern(70000, 7)));
        EXPECT_EQ(read_on_disk(1, "_.qx1"), text_of(pattern(3000, 5)));
        EXPECT_EQ(read_on_disk(2, "_.QX1"), text_of(pattern(3000, 6)));
        EXPECT_FALSE(read_on_disk(2, "SUB\\INNER.DAT"));

        ASSERT_EQ(mount(plain), "");
        ASSERT_EQ(table.drive(1)->disks.size(), 1u);
        EXPECT_EQ(read_on_disk(0, "install.exe"), text_of(pattern(5000, 1)));
        const DrivePath root = resolve_drive_path(table, "A:\\");
        const HostResult<std::vector<DriveEntry>> listing = root.files->list(root);
        ASSERT_TRUE(listing.ok());
        std::set<std::string> names;
        for (const DriveEntry& e : listing.value) names.insert(e.name + (e.directory ? "\\" : ""));
        EXPECT_EQ(names, (std::set<std::string>{"INSTALL.EXE", "sub\\"}));
        EXPECT_EQ(read_on_disk(0, "SUB\\inner.dat"), text_of(pattern(1500, 2)));
    }
}

// An archive of floppy images is a changer over the images, in natural
// order, one folder around them looked through; each image reads as an
// image drive does, and nothing on any of them can be written.
TEST_F(ArchiveDrive, ImagesInAnArchiveAreAChanger) {
    SKIP_WITHOUT_FAT_TOOLS();
    for (const std::string name : {"disk1", "disk2", "disk10"}) {
        ToolImage image(dir, "set/zarn/" + name + ".img");
        make_dirs(dir.at("set/zarn"));
        ASSERT_TRUE(image.format(1440));
        ASSERT_TRUE(image.copy_in("NAME.TXT", std::vector<uint8_t>(name.begin(), name.end())));
    }
    for (const std::string& tool : TOOLS) {
        SCOPED_TRACE(tool);
        const std::string archive = dir.at("set." + tool);
        ASSERT_TRUE(make_archive(tool, dir.at("set"), archive));
        ASSERT_EQ(mount(archive), "");
        ASSERT_EQ(table.drive(1)->disks.size(), 3u);
        EXPECT_EQ(read_on_disk(0, "name.txt"), "disk1");
        EXPECT_EQ(read_on_disk(1, "name.txt"), "disk2");
        EXPECT_EQ(read_on_disk(2, "name.txt"), "disk10");
        const DrivePath there = resolve_drive_path(table, "A:NAME.TXT");
        EXPECT_FALSE(there.writable());
        EXPECT_EQ(there.files->open_for_writing(there, WriteMode::replace).error, EROFS);
    }
}

// A file disk in an archive refuses every write with the write-protect
// error and reports no free space; the archive is left as it was.
TEST_F(ArchiveDrive, WritesAreRefusedAndNothingIsFree) {
    write_file(dir.at("plain/FILE.TXT"), "text");
    ASSERT_TRUE(make_archive("zip", dir.at("plain"), dir.at("plain.zip")));
    const std::optional<std::string> before = read_file(dir.at("plain.zip"));
    ASSERT_EQ(mount(dir.at("plain.zip")), "");
    const DrivePath file = resolve_drive_path(table, "A:FILE.TXT");
    ASSERT_EQ(file.kind, NodeKind::file);
    EXPECT_EQ(dos_error_of(file.files->open_for_writing(file, WriteMode::append).error, true), DOS_WRITE_PROTECT);
    EXPECT_EQ(file.files->delete_file(file), EROFS);
    EXPECT_EQ(file.files->make_directory(resolve_drive_path(table, "A:NEW")), EROFS);
    const HostResult<disk_free_info> space = file.files->free_space(query_host_free_space);
    ASSERT_TRUE(space.ok());
    EXPECT_EQ(space.value.free_clusters, 0);
    // The files' 4 bytes take one cluster: the total is rounded up.
    EXPECT_EQ(space.value.total_clusters, 1);
    EXPECT_EQ(read_file(dir.at("plain.zip")), before);
}

// With auto-swap an open that misses on the disk in the changer puts in the
// first later disk (wrapping) that has the file, and says so; without it
// the open fails and the disk stays.
TEST_F(ArchiveDrive, AutoSwapPutsInTheDiskThatHoldsTheFile) {
    write_file(dir.at("set/disk1/ONE.TXT"), "1");
    write_file(dir.at("set/disk2/TWO.TXT"), "2");
    write_file(dir.at("set/disk3/TWO.TXT"), "2 again");
    write_file(dir.at("set/disk3/THREE.TXT"), "3");
    ASSERT_TRUE(make_archive("zip", dir.at("set"), dir.at("set.zip")));
    for (const bool auto_swap : {false, true}) {
        SCOPED_TRACE(auto_swap);
        ASSERT_EQ(mount(dir.at("set.zip")), "");
        table.auto_swap = auto_swap;
        put_disk(table, 1, 2);
        FakeConsole console;
        HostDos dos(table, console);
        struct Step {
            std::string path;
            int disk_after;  // from 1
            bool opens;
        };
        const std::vector<Step> steps = auto_swap ? std::vector<Step>{{"TWO.TXT", 3, true},
                                                                      {"ONE.TXT", 1, true},
                                                                      {"TWO.TXT", 2, true},
                                                                      {"NONE.TXT", 2, false},
                                                                      {"three.txt", 3, true}}
                                                  : std::vector<Step>{{"ONE.TXT", 3, false}, {"THREE.TXT", 3, true}};
        for (const Step& s : steps) {
            int16_t handle = 0;
            EXPECT_EQ(dos.open_for_reading("A:" + s.path, handle) == 0, s.opens) << s.path;
            if (s.opens) dos.close_handle(handle);
            EXPECT_EQ(dos.table().drive(1)->disk_in_drive + 1, s.disk_after) << s.path;
        }
        if (auto_swap) {
            ASSERT_FALSE(console.disks_shown.empty());
            EXPECT_EQ(console.disks_shown.back(), "A 3/3 disk3");
        } else {
            EXPECT_TRUE(console.disks_shown.empty());
        }
    }
}

// Damaged and hostile archives: refused at mount in one line naming the
// archive, or (a member damaged past its start) mounted and failing when
// that member is read, with nothing half-copied left behind: a data error
// for copy, splice and the DOS services alike, whether the damage shows
// when the member is opened (the data before it in the archive does not
// decode) or when it is read.
TEST_F(ArchiveDrive, DamagedAndHostileArchives) {
    const std::string outside = dir.at("outside.txt");
    write_file(outside, "outside");
    write_file(dir.at("good/BIG.DAT"), text_of(pattern(400000, 3)));
    write_file(dir.at("good/SMALL.TXT"), "small");
    ASSERT_TRUE(make_archive("zip", dir.at("good"), dir.at("good.zip")));
    // Text, so that gzip codes it, and noise, which gzip stores as it is:
    // damage there shows only against the stream's check sum.
    ASSERT_TRUE(write_archive(dir.at("noise.tar.gz"), "ustar", "gzip", "",
                              {{"BIG.DAT", text_of(pattern(400000, 5))}, {"SMALL.TXT", "small"}}));
    std::string lines;
    for (int n = 0; n < 20000; ++n) lines += "line " + std::to_string(n * 7919 % 10007) + " of the text\n";
    ASSERT_TRUE(
        write_archive(dir.at("text.tar.gz"), "ustar", "gzip", "", {{"BIG.TXT", lines}, {"SMALL.TXT", "small"}}));
    // Stored, BIG.DAT first: its damage shows only in its checksum, at its end.
    ASSERT_TRUE(write_archive(dir.at("stored.7z"), "7zip", "", "compression=store",
                              {{"BIG.DAT", text_of(pattern(400000, 3))}, {"SMALL.TXT", "small"}}));
    ASSERT_TRUE(write_archive(dir.at("escape-made.zip"), "zip", "", "", {{"\x1b[2J/../SMALL.TXT", "x"}}));
    const std::vector<uint8_t> good = *read_bytes(dir.at("good.zip"));
    const auto damaged = [&](const std::string& archive, size_t from) {
        std::vector<uint8_t> bytes = *read_bytes(dir.at(archive));
        for (size_t i = from; i < from + 400; ++i) bytes.at(i) ^= 0x5A;
        return bytes;
    };
    // A member damaged past its start, and what opening it through the DOS
    // services gives: 0 when the damage shows as it is read.
    struct Damaged {
        std::string member;
        int16_t open_error;
    };
    struct Case {
        std::string name;
        std::vector<std::string> make;  // run in dir; "" when the bytes below are the archive
        std::vector<uint8_t> bytes;
        std::string error;               // in the mount's line; "" when it mounts
        std::vector<Damaged> damaged{};  // when it mounts (the other member, SMALL.TXT, reads whole)
    };
    std::vector<uint8_t> truncated(good.begin(), good.begin() + static_cast<long>(good.size() / 2));
    make_dirs(dir.at("bomb"));
    // One byte more than the members of an archive may hold in all.
    std::vector<uint64_t> past_limit(ARCHIVE_SIZE_LIMIT / MEMBER_LIMIT, MEMBER_LIMIT);
    past_limit.push_back(1);
    const bool sparse = make_sparse_tar(dir.at("stage"), dir.at("past_limit.tar"), past_limit) &&
                        make_sparse_tar(dir.at("stage"), dir.at("member_past.tar"), {MEMBER_LIMIT + 1});
    ASSERT_TRUE(write_archive(dir.at("backslash-made.tar"), "ustar", "", "", {{"\\SMALL.TXT", "small"}}));
    // One member more than an archive may hold: empty files, their headers
    // compressed to a few hundred kilobytes.
    ASSERT_TRUE(write_archive(dir.at("many-made.tar.gz"), "ustar", "gzip", "", many_members(MEMBER_COUNT_LIMIT + 1)));
    std::vector<Case> cases = {
        {"random.zip", {}, pattern(5000, 9), "random.zip: damaged or truncated archive (zip): "},
        {"truncated.zip", {}, truncated, "truncated.zip: damaged or truncated archive (zip): "},
        // A gzip stream is decoded whole when it is indexed: its damage
        // shows at mount.
        {"damaged.tar.gz", {}, damaged("text.tar.gz", 40000), "damaged.tar.gz: damaged or truncated archive (gzip): "},
        {"noise.tar.gz",
         {},
         damaged("noise.tar.gz", 200000),
         "noise.tar.gz: damaged or truncated archive (gzip): its bytes do not match the gzip check sum"},
        // A member's name in the line shows its control characters.
        {"escape.zip",
         {},
         *read_bytes(dir.at("escape-made.zip")),
         "escape.zip: member \\x1b[2J/../SMALL.TXT leads out of the archive with .."},
        {"dotdot.tar", {"tar", "-P", "-cf", "dotdot.tar", "good/../outside.txt"}, {}, "leads out of the archive"},
        {"absolute.tar", {"tar", "-P", "-cf", "absolute.tar", outside}, {}, "has an absolute name"},
        {"noname.tar", {"tar", "-cf", "noname.tar", "--transform=s|.*|.|", "good/SMALL.TXT"}, {}, "has no name"},
        {"link.zip",
         {"sh", "-c", "ln -s /etc/passwd good/LINK && zip -qy link.zip good/LINK good/SMALL.TXT"},
         {},
         "is a symbolic link"},
        {"backslash.tar", {}, *read_bytes(dir.at("backslash-made.tar")), "member \\SMALL.TXT has an absolute name"},
        {"hardlink.tar",
         {"sh", "-c", "ln good/SMALL.TXT good/HARD.TXT && tar -cf hardlink.tar good/SMALL.TXT good/HARD.TXT"},
         {},
         "member good/HARD.TXT is a hard link"},
        {"many.tar.gz", {}, *read_bytes(dir.at("many-made.tar.gz")), "many.tar.gz: holds more than 65536 members"},
        {"secret.zip", {"zip", "-q", "-P", "secret", "secret.zip", "good/SMALL.TXT"}, {}, "is encrypted"},
        {"bomb.zip",
         {"sh", "-c",
          "head -c 100000000 /dev/zero > bomb/ZERO.DAT && zip -qj bomb.zip bomb/ZERO.DAT && rm bomb/ZERO.DAT"},
         {},
         "more than the 64 MiB a member may hold"},
        {"corrupt.zip", {}, damaged("good.zip", 100000), "", {{"BIG.DAT", 0}}},  // inside BIG.DAT's deflated data
        {"corrupt.7z", {}, damaged("stored.7z", 200000), "", {{"BIG.DAT", 0}, {"SMALL.TXT", DOS_DATA_ERROR}}},
    };
    if (sparse) {
        cases.push_back({"2GiB.tar", {}, *read_bytes(dir.at("past_limit.tar")), "members hold more than 2 GiB in all"});
        cases.push_back({"64MiB+1.tar",
                         {},
                         *read_bytes(dir.at("member_past.tar")),
                         "member F01.DAT holds 67108865 bytes, more than the 64 MiB a member may hold"});
    } else {
        std::printf("no holes in %s: no archive of more than 2 GiB in all, nor a member of 64 MiB + 1\n",
                    dir.path().c_str());
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string archive = dir.at(c.name);
        if (c.make.empty()) {
            write_file(archive, c.bytes);
        } else {
            const RunResult made = run_program({.argv = c.make, .cwd = dir.path()});
            ASSERT_EQ(made.status, 0) << made.out;
        }
        const std::string error = mount(archive);
        if (!c.error.empty()) {
            EXPECT_NE(error.find(c.error), std::string::npos) << error;
            EXPECT_TRUE(error.starts_with(archive)) << error;
            EXPECT_EQ(error.find('\n'), std::string::npos) << error;
            continue;
        }
        ASSERT_EQ(error, "");
        const bool small_damaged =
            std::any_of(c.damaged.begin(), c.damaged.end(), [](const Damaged& d) { return d.member == "SMALL.TXT"; });
        if (!small_damaged) {
            EXPECT_EQ(read_drive_file(resolve_drive_path(table, "A:SMALL.TXT")), "small");
        }
        make_dirs(dir.at("c"));
        for (const Damaged& d : c.damaged) {
            SCOPED_TRACE(d.member);
            FakeConsole console;
            HostDos dos(table, console);
            int16_t handle = 0;
            EXPECT_EQ(dos.open_for_reading("A:" + d.member, handle), d.open_error);
            if (d.open_error == 0) dos.close_handle(handle);
            const std::vector<std::string> on_drives = {
                bin_dir() + "/dos", "--mount", "A=" + archive, "--mount", "C=" + dir.at("c"), "--drive", "C"};
            std::vector<std::string> copy = on_drives;
            copy.insert(copy.end(), {"command", "/c", "copy", "A:" + d.member, "C:OUT.DAT"});
            const RunResult copied = run_program({.argv = copy});
            EXPECT_EQ(copied.status, 1);
            EXPECT_EQ(copied.out, "Data error reading drive A\n        0 file(s) copied\n");
            EXPECT_EQ(names_in(dir.at("c")), std::set<std::string>{}) << "nothing half-copied";
            std::vector<std::string> splice = on_drives;
            splice.insert(splice.end(), {"splice", "C:OUT.DAT", "A:" + d.member});
            const RunResult spliced = run_program({.argv = splice});
            EXPECT_EQ(spliced.status, 1);
            EXPECT_EQ(spliced.out, "splice: data error reading drive A - A:" + d.member + "\n");
            std::filesystem::remove(dir.at("c/OUT.DAT"));  // what splice appended before the damage
        }
        EXPECT_EQ(read_file(outside), "outside");
    }
}

// An archive rewritten in place (the same file, new bytes) after dos
// mounted it: a program that reads a member under a name from the index
// made at the mount gets a data error, never the new bytes under that name.
TEST_F(ArchiveDrive, AnArchiveRewrittenInPlaceAfterTheMountIsADataError) {
    struct Case {
        const char* what;
        std::vector<ArchiveFile> now;
    };
    const Case cases[] = {
        {"the same names and sizes, other bytes", {{"SMALL.TXT", "SMALL"}, {"BIG.TXT", "BIG"}}},
        {"the same names, other bytes", {{"SMALL.TXT", "other bytes"}, {"BIG.TXT", "big"}}},
        {"other names first", {{"NEW.TXT", "new"}, {"SMALL.TXT", "moved"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(write_archive(dir.at("set.zip"), "zip", "", "", {{"SMALL.TXT", "small"}, {"BIG.TXT", "big"}}));
        ASSERT_TRUE(write_archive(dir.at("now.zip"), "zip", "", "", c.now));
        const struct stat before = [&] {
            struct stat st {};
            stat(dir.at("set.zip").c_str(), &st);
            return st;
        }();
        // Run by the batch file after dos has mounted (and indexed) the
        // archive: its bytes replaced, its inode kept.
        // (PATH under dos is the DOS path: cat by its host path.)
        write_file(dir.at("rewrite"),
                   "#!/bin/sh\nexec /bin/cat '" + dir.at("now.zip") + "' > '" + dir.at("set.zip") + "'\n", 0755);
        std::filesystem::remove_all(dir.at("c"));
        write_file(dir.at("c/RUN.BAT"), "REWRITE\r\ncopy A:SMALL.TXT C:OUT.TXT\r\n");
        write_file(dir.at("c/REWRITE.EXE"), "MZ");
        const RunResult run =
            run_program({.argv = {bin_dir() + "/dos", "--program", "REWRITE=" + dir.at("rewrite"), "--mount",
                                  "A=" + dir.at("set.zip"), "--mount", "C=" + dir.at("c"), "--drive", "C", "RUN"}});
        struct stat after {};
        ASSERT_EQ(stat(dir.at("set.zip").c_str(), &after), 0);
        ASSERT_EQ(after.st_ino, before.st_ino) << "rewritten in place";
        ASSERT_EQ(read_file(dir.at("set.zip")), read_file(dir.at("now.zip")));
        EXPECT_EQ(run.out, "Data error reading drive A\n        0 file(s) copied\n");
        EXPECT_EQ(run.status, 1);
        EXPECT_FALSE(exists(dir.at("c/OUT.TXT")));
    }
}

// Members of exactly the 2 GiB an archive may hold in all mount, and each
// reads whole.
TEST_F(ArchiveDrive, MembersOf2GiBInAllMount) {
    const std::vector<uint64_t> at_limit(ARCHIVE_SIZE_LIMIT / MEMBER_LIMIT, MEMBER_LIMIT);
    if (!make_sparse_tar(dir.at("stage"), dir.at("limit.tar"), at_limit))
        GTEST_SKIP() << "the temporary directory's file system keeps no holes";
    ASSERT_EQ(mount(dir.at("limit.tar")), "");
    const DrivePath root = resolve_drive_path(table, "A:\\");
    const HostResult<std::vector<DriveEntry>> listing = root.files->list(root);
    ASSERT_TRUE(listing.ok());
    uint64_t total = 0;
    for (const DriveEntry& e : listing.value) total += e.size;
    EXPECT_EQ(listing.value.size(), at_limit.size());
    EXPECT_EQ(total, ARCHIVE_SIZE_LIMIT);
    const std::optional<std::string> last = read_drive_file(resolve_drive_path(table, "A:F32.DAT"));
    ASSERT_TRUE(last);
    EXPECT_EQ(*last, std::string(MEMBER_LIMIT - 1, '\0') + 'Z');
}

// An archive of exactly the 65,536 members an archive may hold mounts, and
// its last member is there.
TEST_F(ArchiveDrive, AnArchiveOfAsManyMembersAsMayBeMounts) {
    ASSERT_TRUE(write_archive(dir.at("many.tar.gz"), "ustar", "gzip", "", many_members(MEMBER_COUNT_LIMIT)));
    ASSERT_EQ(mount(dir.at("many.tar.gz")), "");
    const DrivePath last = resolve_drive_path(table, "A:\\D065\\F65536.DAT");
    EXPECT_EQ(last.kind, NodeKind::file);
    EXPECT_EQ(read_drive_file(last), "");
}

// Names that differ only in case are one name, as on DOS: the first of a
// name in the archive's order stays, folders of one name are one folder,
// and nothing goes inside a file.
TEST_F(ArchiveDrive, NamesDifferingInCaseAreOneAndTheFirstStays) {
    const std::vector<std::pair<std::string, std::string>> members = {
        {"READ.ME", "first"},   {"read.me", "second"}, {"SUB/ONE.TXT", "one"},
        {"sub/TWO.TXT", "two"}, {"X.DAT", "x"},        {"x.dat/IN.TXT", "inside"},
    };
    std::vector<std::string> argv = {"tar", "-cf", dir.at("case.tar")};
    for (const auto& [name, text] : members) {
        write_file(dir.at("stage/" + name), text);
        argv.push_back(name);
    }
    ASSERT_EQ(run_program({.argv = argv, .cwd = dir.at("stage")}).status, 0);
    ASSERT_EQ(mount(dir.at("case.tar")), "");
    const auto listed = [&](const std::string& path) {
        const DrivePath directory = resolve_drive_path(table, path);
        std::vector<std::string> names;
        if (directory.files == nullptr) return names;
        const HostResult<std::vector<DriveEntry>> listing = directory.files->list(directory);
        if (listing.ok())
            for (const DriveEntry& e : listing.value) names.push_back(e.name + (e.directory ? "\\" : ""));
        return names;
    };
    EXPECT_EQ(listed("A:\\"), (std::vector<std::string>{"READ.ME", "SUB\\", "X.DAT"}));
    EXPECT_EQ(listed("A:\\sub"), (std::vector<std::string>{"ONE.TXT", "TWO.TXT"}));
    EXPECT_EQ(read_drive_file(resolve_drive_path(table, "A:read.me")), "first");
    EXPECT_EQ(read_drive_file(resolve_drive_path(table, "A:Sub\\two.txt")), "two");
    EXPECT_EQ(read_drive_file(resolve_drive_path(table, "A:x.DAT")), "x");
    EXPECT_EQ(resolve_drive_path(table, "A:X.DAT\\IN.TXT").kind, NodeKind::missing);
}

// Natural order and the names images come as.
TEST(DiskArchiveNames, NaturalOrderAndImageNames) {
    const std::vector<std::string> ordered = {"Disk 1", "disk2", "DISK3", "disk10", "disk10a", "disk010b", "zz"};
    for (size_t i = 0; i + 1 < ordered.size(); ++i) {
        EXPECT_TRUE(natural_less(ordered[i], ordered[i + 1])) << ordered[i] << " < " << ordered[i + 1];
        EXPECT_FALSE(natural_less(ordered[i + 1], ordered[i])) << ordered[i + 1];
    }
    for (const char* name : {"disk1.img", "A.IMA", "x.vfd", "y.FLP", "z.dsk"}) EXPECT_TRUE(image_name(name)) << name;
    for (const char* name : {"img", "disk1.zip", "disk.img.txt", "readme"}) EXPECT_FALSE(image_name(name)) << name;
}

}  // namespace
}  // namespace zarn::test
