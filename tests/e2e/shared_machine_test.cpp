// One machine under dos: what a program leaves current and the disk it put
// in are there for the next (a batch file's line after `install`);
// --auto-swap serves every program's reads; an archive is indexed once a
// run; and programs are bounded, 16 nested at once.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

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
const std::string PROBE = DOS_PROBE_PATH;

class SharedMachine : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(fs::is_regular_file(DEMO_DISKS / "disk1" / "_.QX1")) << "no demo disks in " << DEMO_DISKS;
        fs::create_directories(at("c"));
    }

    fs::path at(const std::string& relative) const { return fs::path(temp_.at(relative)); }

    // dos with `options`, then PROGRAM; a run that does not end within five
    // minutes is ended (a test of a runaway must not run away itself).
    RunResult dos(const std::vector<std::string>& options) const {
        std::vector<std::string> argv = {"timeout", "300", DOS};
        argv.insert(argv.end(), options.begin(), options.end());
        return run_program({.argv = argv, .merge_stderr = false});
    }

    TempDir temp_;
};

// The batch's lines after `install` run where the installer left the
// machine: in C:\ZARN, and with disk 4 in drive A (put in by Ctrl-F4 in the
// installer; no --auto-swap).
TEST_F(SharedMachine, ABatchGoesOnWhereTheInstallerLeftTheMachine) {
    copy_demo_disks(DEMO_DISKS, at("set"));
    write_file(at("set/disk1/GO.BAT"), "install\r\ncopy zarn.exe again.exe\r\ncopy A:_.QX3 C:\\\r\n");
    const RunResult r = dos({"--headless", "--keys", "xcZARN{Enter}y{Swap}x{Swap}x{Swap}x", "--mount",
                             "A=" + temp_.at("set"), "--mount", "C=" + temp_.at("c"), "--drive", "A", "GO"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_TRUE(read_file(at("c/ZARN/again.exe")) == read_file(DEMO_GAME / "zarn.exe"));
    EXPECT_TRUE(read_file(at("c/_.QX3")) == read_file(DEMO_DISKS / "disk4" / "_.QX3"));
    fs::remove(at("c/ZARN/again.exe"));
    expect_game_installed_in(at("c/ZARN"), DEMO_GAME);
}

// copy swaps too: from a changer of folders, of images and a zip, the file
// of disk 4 is found with --auto-swap, and not without it.
TEST_F(SharedMachine, AutoSwapServesEveryProgram) {
    if (!have_archivers()) GTEST_SKIP() << NO_ARCHIVERS;
    copy_demo_disks(DEMO_DISKS, at("set"));
    ASSERT_TRUE(make_archive("zip", temp_.at("set"), temp_.at("set.zip")));
    std::string images;
    for (int disk = 1; disk <= 4; ++disk)
        images += (disk > 1 ? "," : "") + (DEMO_IMAGES / ("disk" + std::to_string(disk) + ".img")).string();
    for (const std::string& set : {temp_.at("set"), images, temp_.at("set.zip")}) {
        SCOPED_TRACE(set);
        for (const bool swapping : {true, false}) {
            fs::remove(at("c/_.QX3"));
            std::vector<std::string> options;
            if (swapping) options.push_back("--auto-swap");
            const std::vector<std::string> rest = {"--mount", "A=" + set, "--mount", "C=" + temp_.at("c"),
                                                   "--drive", "A",        "command", "/c",
                                                   "copy",    "A:_.QX3",  "C:\\"};
            options.insert(options.end(), rest.begin(), rest.end());
            const RunResult r = dos(options);
            if (swapping) {
                EXPECT_EQ(r.status, 0) << r.out;
                EXPECT_EQ(r.out, "        1 file(s) copied\n");
                EXPECT_TRUE(read_file(at("c/_.QX3")) == read_file(DEMO_DISKS / "disk4" / "_.QX3"));
            } else {
                EXPECT_EQ(r.status, 1);
                EXPECT_EQ(r.out, "File not found - A:_.QX3\n");
            }
        }
    }
}

// dos indexes the zip when it mounts it; no program it starts indexes it
// again (install, command, expando and splice all read it).
TEST_F(SharedMachine, AnInstallIndexesItsArchiveOnce) {
    if (!have_archivers()) GTEST_SKIP() << NO_ARCHIVERS;
    copy_demo_disks(DEMO_DISKS, at("set"));
    write_file(at("set/disk1/GO.BAT"), "install\r\ndos_probe machine\r\n");
    ASSERT_TRUE(make_archive("zip", temp_.at("set"), temp_.at("set.zip")));
    write_file(at("tools/DOS_PROBE.COM"), "MZ");
    const RunResult r = dos({"--headless", "--auto-swap", "--keys", "xcZARN{Enter}yxxx", "--program",
                             "DOS_PROBE=" + PROBE, "--path", "D:\\", "--mount", "A=" + temp_.at("set.zip"), "--mount",
                             "C=" + temp_.at("c"), "--mount", "D=" + temp_.at("tools"), "--drive", "A", "GO"});
    ASSERT_EQ(r.status, 0) << r.err;
    expect_game_installed_in(at("c/ZARN"), DEMO_GAME);
    // The probe runs as the second program (the batch's command is the
    // first), after a dozen.
    EXPECT_NE(r.out.find("running 2 started "), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(" indexes 1\n"), std::string::npos) << r.out;
}

// A disk whose INSTALL.BAT starts `command /c install` (beside a COMMAND.COM
// of two bytes) starts itself without end on a machine with no bound; here
// the 17th program nested is refused as DOS refuses one it cannot load, and
// the chain unwinds at once.
TEST_F(SharedMachine, ProgramsNestSixteenDeepAndNoFurther) {
    write_file(at("bomb/INSTALL.BAT"), "command /c install\r\n");
    write_file(at("bomb/COMMAND.COM"), "MZ");
    RunResult r = dos({"--mount", "A=" + temp_.at("bomb"), "install"});
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_EQ(r.out, "Program too big to fit in memory\n");
    EXPECT_EQ(r.err, "");

    // A chain of batch files, each run by a command of its own: L1 .. L15
    // make the probe the 16th program, which runs; one more batch makes it
    // the 17th, which does not.
    for (const int deepest : {15, 16}) {
        SCOPED_TRACE(deepest);
        const fs::path chain = at("chain" + std::to_string(deepest));
        write_file(chain / "COMMAND.COM", "MZ");
        write_file(chain / "DOS_PROBE.COM", "MZ");
        for (int level = 1; level < deepest; ++level)
            write_file(chain / ("L" + std::to_string(level) + ".BAT"),
                       "command /c L" + std::to_string(level + 1) + "\r\n");
        write_file(chain / ("L" + std::to_string(deepest) + ".BAT"), "dos_probe machine\r\n");
        r = dos({"--program", "DOS_PROBE=" + PROBE, "--mount", "A=" + chain.string(), "L1"});
        if (deepest == 15) {
            EXPECT_EQ(r.status, 0) << r.err;
            EXPECT_EQ(r.out, "running 16 started 16 indexes 0\n");
        } else {
            EXPECT_EQ(r.status, 1) << r.err;
            EXPECT_EQ(r.out, "Program too big to fit in memory\n");
        }
    }
}

// One run starts at most 4,096 programs: the batch's command is the first,
// 4,095 probes run, the next is refused, and dos says once why.
TEST_F(SharedMachine, ARunStartsAtMost4096Programs) {
    write_file(at("many/DOS_PROBE.COM"), "MZ");
    std::string batch;
    for (int line = 0; line < 4097; ++line) batch += "dos_probe machine\r\n";
    write_file(at("many/MANY.BAT"), batch);
    const RunResult r = dos({"--program", "DOS_PROBE=" + PROBE, "--mount", "A=" + temp_.at("many"), "MANY"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find("running 2 started 4096 indexes 0\nProgram too big to fit in memory\n"
                         "Program too big to fit in memory\n"),
              std::string::npos);
    EXPECT_TRUE(
        r.out.ends_with("started 4096 indexes 0\nProgram too big to fit in memory\n"
                        "Program too big to fit in memory\n"));
    EXPECT_EQ(r.err, "dos: 4,096 programs were started in this run, the most one run may start\n");
}

}  // namespace
}  // namespace zarn::test
