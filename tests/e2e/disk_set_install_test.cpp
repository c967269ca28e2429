// Disk sets as people have them, made in the test from the demo disks:
// folders and archives (zip, 7z, tar.gz) with stray files beside the disks,
// the shape a desktop's "compress" makes, images with a readme, a wrapper
// with a manual, a disk a zip. Each installs headless with --auto-swap and
// no --drive, the files compared byte for byte; and what dos --list says of
// them, the line when a set lacks a disk, and the drive dos starts on.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "base/grouped_digits.h"
#include "tests/support/demo_install.h"
#include "tests/support/run_program.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_archives.h"
#include "tests/support/test_files.h"

namespace zarn::test {
namespace {

namespace fs = std::filesystem;

const fs::path DEMO_DISKS = DEMO_DISKS_DIR;
const fs::path DEMO_GAME = DEMO_GAME_DIR;
const fs::path DEMO_IMAGES = DEMO_IMAGES_DIR;
const std::string DOS = DOS_PATH;

// The keys of a whole install: drive C, ZARN, yes, and a key at each of the
// three disk prompts (the swaps are --auto-swap's).
constexpr char KEYS[] = "xcZARN{Enter}yxxx";

class DiskSets : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(fs::is_regular_file(DEMO_DISKS / "disk1" / "_.QX1")) << "no demo disks in " << DEMO_DISKS;
        ASSERT_TRUE(fs::is_regular_file(DEMO_IMAGES / "disk1.img")) << "no demo images in " << DEMO_IMAGES;
    }

    fs::path at(const std::string& relative) const { return fs::path(temp_.at(relative)); }

    // dos --headless --auto-swap with KEYS, drive C an empty folder mounted
    // first, `mount` (the options for A) after it: dos must start on A
    // because A holds the installer.
    RunResult install_from(const std::vector<std::string>& mount, const fs::path& drive_c) const {
        fs::remove_all(drive_c);
        fs::create_directories(drive_c);
        std::vector<std::string> argv = {DOS,  "--headless", "--auto-swap",          "--keys",
                                         KEYS, "--mount",    "C=" + drive_c.string()};
        argv.insert(argv.end(), mount.begin(), mount.end());
        argv.push_back("install");
        return run_program({.argv = argv, .merge_stderr = false});
    }

    RunResult list(const std::vector<std::string>& mount) const {
        std::vector<std::string> argv = {DOS, "--list"};
        argv.insert(argv.end(), mount.begin(), mount.end());
        return run_program({.argv = argv, .merge_stderr = false});
    }

    TempDir temp_;
};

TEST_F(DiskSets, EveryShapeInstallsTheGame) {
    if (!have_archivers()) GTEST_SKIP() << NO_ARCHIVERS;
    struct Shape {
        const char* name;
        std::function<fs::path()> make;  // the set to mount on A
    };
    const auto with = [](const fs::path& file, const std::string& text) {
        write_file(file, text);
        return file.parent_path();
    };
    const auto desktop = [&](const fs::path& top) {
        copy_demo_disks(DEMO_DISKS, top / "Zarn", [](int d) { return "Disk " + std::to_string(d); });
        for (int d = 1; d <= 4; ++d) write_file(top / "__MACOSX" / "Zarn" / ("._Disk " + std::to_string(d)), "meta");
        write_file(top / "Zarn" / ".DS_Store", "meta");
    };
    const auto archived = [&](const std::string& tool, const fs::path& stage, const std::string& name) {
        const fs::path out = at(name);
        EXPECT_TRUE(make_archive(tool, stage.string(), out.string()));
        return out;
    };
    const Shape shapes[] = {
        {"folders and a README.TXT",
         [&] {
             copy_demo_disks(DEMO_DISKS, at("s1"), demo_disk_name);
             return with(at("s1/README.TXT"), "read me");
         }},
        {"folders and a .DS_Store",
         [&] {
             copy_demo_disks(DEMO_DISKS, at("s2"), demo_disk_name);
             return with(at("s2/.DS_Store"), "meta");
         }},
        {"folders numbered 1 to 4",
         [&] {
             copy_demo_disks(DEMO_DISKS, at("s3"), [](int d) { return std::to_string(d); });
             return at("s3");
         }},
        {"a desktop's folder",
         [&] {
             desktop(at("s4"));
             return at("s4");
         }},
        {"a desktop's zip",
         [&] {
             desktop(at("s5"));
             return archived("zip", at("s5"), "desktop.zip");
         }},
        {"a desktop's 7z",
         [&] {
             desktop(at("s6"));
             return archived("7z", at("s6"), "desktop.7z");
         }},
        {"a tar.gz of folders and a README.TXT",
         [&] {
             copy_demo_disks(DEMO_DISKS, at("s7"), demo_disk_name);
             write_file(at("s7/README.TXT"), "read me");
             return archived("tar.gz", at("s7"), "disks.tar.gz");
         }},
        {"images and a readme",
         [&] {
             fs::create_directories(at("s8"));
             for (int d = 1; d <= 4; ++d)
                 fs::copy_file(DEMO_IMAGES / (demo_disk_name(d) + ".img"), at("s8") / (demo_disk_name(d) + ".img"));
             return with(at("s8/readme.txt"), "read me");
         }},
        {"a zip of images and a readme",
         [&] {
             fs::create_directories(at("s9"));
             for (int d = 1; d <= 4; ++d)
                 fs::copy_file(DEMO_IMAGES / (demo_disk_name(d) + ".img"), at("s9") / (demo_disk_name(d) + ".img"));
             write_file(at("s9/README"), "read me");
             return archived("zip", at("s9"), "images.zip");
         }},
        {"a wrapper with a manual",
         [&] {
             copy_demo_disks(DEMO_DISKS, at("s10/Zarn"), demo_disk_name);
             write_file(at("s10/Zarn/MANUAL.TXT"), "manual");
             return at("s10");
         }},
        {"a zip of a wrapper with a manual",
         [&] {
             copy_demo_disks(DEMO_DISKS, at("s11/Zarn"), demo_disk_name);
             write_file(at("s11/Zarn/MANUAL.TXT"), "manual");
             return archived("zip", at("s11"), "wrapped.zip");
         }},
        {"a zip a disk",
         [&] {
             for (int d = 1; d <= 4; ++d) {
                 copy_demo_disk(DEMO_DISKS, d, at("stage" + std::to_string(d)));
                 fs::create_directories(at("s12"));
                 EXPECT_TRUE(make_archive("zip", temp_.at("stage" + std::to_string(d)),
                                          temp_.at("s12/" + demo_disk_name(d) + ".zip")));
             }
             return with(at("s12/README.TXT"), "read me");
         }},
        {"one folder of every file",
         [&] {
             for (int d = 1; d <= 4; ++d) copy_demo_disk(DEMO_DISKS, d, at("s13"));
             return with(at("s13/README.TXT"), "read me");
         }},
    };
    for (const Shape& shape : shapes) {
        SCOPED_TRACE(shape.name);
        const fs::path set = shape.make();
        const fs::path drive_c = at("c");
        const RunResult r = install_from({"--mount", "A=" + set.string()}, drive_c);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");
        expect_game_installed_in(drive_c / "ZARN", DEMO_GAME);
    }
}

// The files at a disk's root as --list shows them: name, then the size
// right-aligned to column 45.
std::string file_line(const std::string& name, const std::string& size) {
    std::string line = "      " + name;
    line.append(32 - line.size(), ' ');
    return line + std::string(13 - size.size(), ' ') + size + "\n";
}

// Demo disk `disk`'s files, a line each, in natural order (as the demo
// disks' names sort: the lower-case programs, then "_." names).
std::string files_of(int disk) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(DEMO_DISKS / demo_disk_name(disk)))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
        return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                            [](char x, char y) { return std::toupper(x) < std::toupper(y); });
    });
    std::string out;
    for (const std::string& name : names)
        out += file_line(name, grouped_digits(fs::file_size(DEMO_DISKS / demo_disk_name(disk) / name)));
    return out;
}

TEST_F(DiskSets, ListSaysWhatEachMountBecame) {
    if (!have_archivers()) GTEST_SKIP() << NO_ARCHIVERS;
    // A desktop's zip: a changer below the wrapper, the strays left out.
    copy_demo_disks(DEMO_DISKS, at("desk/Zarn"), [](int d) { return "Disk " + std::to_string(d); });
    write_file(at("desk/__MACOSX/Zarn/._Disk 1"), "meta");
    write_file(at("desk/Zarn/MANUAL.TXT"), "manual");
    const fs::path zip = at("desktop.zip");
    ASSERT_TRUE(make_archive("zip", temp_.at("desk"), zip.string(), {"Zarn", "__MACOSX"}));
    // Images and a readme in a folder; an empty drive C.
    for (int d = 1; d <= 2; ++d) {
        fs::create_directories(at("imgs"));
        fs::copy_file(DEMO_IMAGES / (demo_disk_name(d) + ".img"), at("imgs") / (demo_disk_name(d) + ".img"));
    }
    write_file(at("imgs/README.TXT"), "read me");
    fs::create_directories(at("c"));

    RunResult r =
        list({"--mount", "A=" + zip.string(), "--mount", "B=" + temp_.at("imgs"), "--mount", "C=" + temp_.at("c")});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    std::string expected = "A: a changer of 4 disks, the current drive\n";
    for (int d = 1; d <= 4; ++d) {
        const std::string name = "Disk " + std::to_string(d);
        expected += "  disk " + std::to_string(d) + " of 4: " + name + (d == 1 ? " (in the drive)" : "") + "\n";
        expected += "    zip archive: " + zip.string() + ", Zarn/" + name + "/\n" + files_of(d);
    }
    expected += "  left out: __MACOSX (a desktop's own file)\n";
    expected += "  left out: Zarn/MANUAL.TXT (a document beside the disks)\n";
    expected += "B: a changer of 2 disks\n";
    for (int d = 1; d <= 2; ++d) {
        expected += "  disk " + std::to_string(d) + " of 2: " + demo_disk_name(d) + ".img" +
                    (d == 1 ? " (in the drive)" : "") +
                    "\n    FAT12 image of 1.44 MB: " + temp_.at("imgs/" + demo_disk_name(d) + ".img") + "\n";
        // An image's names are DOS's own, in capitals.
        std::string files = files_of(d);
        for (char& c : files) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        expected += files;
    }
    expected += "  left out: README.TXT (a document beside the disks)\n";
    expected += "C: one disk\n  disk 1 of 1: c (in the drive)\n    folder: " + temp_.at("c") + "\n      (no files)\n";
    EXPECT_EQ(r.out, expected);

    // --disk: the same zip as one disk whatever it holds, its own files
    // not left out.
    r = list({"--disk", "A=" + zip.string()});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "A: one disk, the current drive\n  disk 1 of 1: desktop.zip (in the drive)\n    zip archive: " +
                         zip.string() + "\n" + file_line("Zarn", "<DIR>") + file_line("__MACOSX", "<DIR>"));
}

// A disk's name from its set reaches the terminal made visible in --list.
TEST_F(DiskSets, ListShowsNamesMadeVisible) {
    copy_demo_disk(DEMO_DISKS, 1, at("set/disk1\x1b[2J"));
    copy_demo_disk(DEMO_DISKS, 2, at("set/disk2"));
    const RunResult r = list({"--mount", "A=" + temp_.at("set")});
    ASSERT_EQ(r.status, 0) << r.err;
    for (const char c : r.out) EXPECT_FALSE(c == '\x1b') << r.out;
    EXPECT_NE(r.out.find("  disk 1 of 2: disk1\\x1b[2J (in the drive)\n"), std::string::npos) << r.out;
}

// A set that lacks a disk says so once, on standard error, when the
// installer asks for a file of it the second time; the prompt stays the
// installer's own.
TEST_F(DiskSets, ASetLackingADiskSaysWhichOnce) {
    for (const int d : {1, 2, 4}) copy_demo_disk(DEMO_DISKS, d, at("set/" + demo_disk_name(d)));
    const RunResult r = install_from({"--mount", "A=" + temp_.at("set")}, at("c"));
    EXPECT_EQ(r.status, 130);
    EXPECT_EQ(r.err,
              "no disk in A: holds _.0XC: is the set complete? (no disk 3)\n"
              "dos: the keys ran out: install got Ctrl-C at a key wait\n");
    EXPECT_NE(r.out.find("Insert Disk 3 and Press Any Key."), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("Insert Disk 4 and Press Any Key."), std::string::npos) << r.out;
}

// With no drive that can be written among C to F, dos says so before the
// installer starts (which still shows its drive screen).
TEST_F(DiskSets, NoDriveToInstallOnIsSaid) {
    copy_demo_disks(DEMO_DISKS, at("set"), demo_disk_name);
    const RunResult r =
        run_program({.argv = {DOS, "--headless", "--keys", "x{Esc}", "--mount", "A=" + temp_.at("set"), "install"},
                     .merge_stderr = false});
    EXPECT_TRUE(r.err.starts_with("dos: no drive C: to F: can be written; mount a folder, e.g. --mount C=DIR\n"))
        << r.err;
    EXPECT_NE(r.out.find("To continue, select an available drive."), std::string::npos);
}

}  // namespace
}  // namespace zarn::test
