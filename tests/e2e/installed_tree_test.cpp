// The programs as a user gets them: an installed tree (cmake --install, or
// the Debian package unpacked), not the build tree. The user's tools are in
// PREFIX/bin, the DOS-side programs in PREFIX/libexec/zarn, and the tools
// find them there from their own place: the tree is installed into one
// directory and then moved to another before anything runs.
//
// With ZARN_INSTALLED_PREFIX set (PREFIX of a tree installed elsewhere, such
// as ROOT/usr of the unpacked package) the tests run on that tree instead.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "config/version.h"
#include "tests/e2e/install_steps.h"
#include "tests/support/run_program.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_files.h"
#include "tests/support/tmux_pane.h"

namespace zarn::test {
namespace {

namespace fs = std::filesystem;

class InstalledTree : public ::testing::Test {
protected:
    // One tree for all the tests: installing takes a moment.
    static void SetUpTestSuite() {
        const char* given = std::getenv("ZARN_INSTALLED_PREFIX");
        if (given != nullptr && *given != '\0') {
            prefix_ = new fs::path(given);
            return;
        }
        tree_ = new TempDir;
        const fs::path first = fs::path(tree_->path()) / "installed-here";
        install_result_ =
            new RunResult(run_program({.argv = {CMAKE_COMMAND, "--install", BUILD_DIR, "--prefix", first.string()}}));
        prefix_ = new fs::path(fs::path(tree_->path()) / "moved-there");
        if (install_result_->status == 0) fs::rename(first, *prefix_);
    }
    static void TearDownTestSuite() {
        delete prefix_;
        delete install_result_;
        delete tree_;
        prefix_ = nullptr;
        install_result_ = nullptr;
        tree_ = nullptr;
    }
    void SetUp() override {
        if (install_result_ != nullptr) {
            ASSERT_EQ(install_result_->status, 0) << install_result_->out;
        }
        ASSERT_TRUE(fs::is_directory(*prefix_)) << *prefix_;
    }

    static fs::path bin(const std::string& tool) { return *prefix_ / "bin" / tool; }
    static fs::path programs() { return *prefix_ / "libexec" / "zarn"; }

    // The demo game from the installed make_demo_game.
    fs::path make_game() {
        const fs::path game = scratch_ / "game";
        const RunResult made = run_program({.argv = {bin("make_demo_game").string(), game.string()}});
        EXPECT_EQ(made.status, 0) << made.out;
        return game;
    }

    static inline fs::path* prefix_ = nullptr;
    static inline TempDir* tree_ = nullptr;
    static inline RunResult* install_result_ = nullptr;

    TempDir temp_;
    const fs::path scratch_ = temp_.path();
};

// Nothing installed in bin shadows coreutils' install or the shell's
// command; libexec holds each DOS-side program once; each tool in bin says
// its version.
TEST_F(InstalledTree, ToolsInBinProgramsInLibexec) {
    EXPECT_EQ(names_in(*prefix_ / "bin"),
              (std::set<std::string>{"dos", "lzari_pack", "make_demo_game", "mkdisks", "zarn-setup"}));
    EXPECT_EQ(names_in(programs()), (std::set<std::string>{"command", "expando", "install", "splice"}));
    for (const std::string tool : {"dos", "lzari_pack", "make_demo_game", "mkdisks", "zarn-setup"}) {
        const RunResult r = run_program({.argv = {bin(tool).string(), "--version"}});
        EXPECT_EQ(r.status, 0) << tool;
        EXPECT_EQ(r.out, tool + " " + VERSION + "\n");
    }
}

// Each tool in bin has its man page in section 1, compressed, and man shows
// it from the tree (where man is installed).
TEST_F(InstalledTree, ManPageForEachToolInBin) {
    const fs::path man1 = *prefix_ / "share" / "man" / "man1";
    for (const std::string tool : {"dos", "lzari_pack", "make_demo_game", "mkdisks", "zarn-setup"}) {
        const RunResult page = run_program({.argv = {"gzip", "-dc", (man1 / (tool + ".1.gz")).string()}});
        ASSERT_EQ(page.status, 0) << tool << ": " << page.out;
        std::string upper = tool;
        for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        EXPECT_EQ(page.out.rfind(".TH " + upper + " 1 \"\" \"zarn " + VERSION + "\"", 0), 0u) << page.out.substr(0, 80);
    }
    if (run_program({.argv = {"man", "--version"}}).status != 0) GTEST_SKIP() << "man is not installed";
    const RunResult shown =
        run_program({.argv = {"man", "--manpath=" + (*prefix_ / "share" / "man").string(), "-P", "cat", "dos"},
                     .env = {"MANWIDTH=80", "LC_ALL=C.UTF-8", "MANOPT="}});
    EXPECT_EQ(shown.status, 0) << shown.out;
    EXPECT_NE(shown.out.find("Disk changers"), std::string::npos) << shown.out;
}

// The installed mkdisks puts its DOS stand-ins on disk 1, with or without
// --stand-ins: the same small "MZ" file for all three programs, none of them
// the installed program, and the demo game fits beside them.
TEST_F(InstalledTree, MkdisksPutsStandInsOnDiskOne) {
    const fs::path game = make_game();
    for (const bool option : {false, true}) {
        SCOPED_TRACE(option ? "--stand-ins" : "by default");
        const fs::path disks = scratch_ / (option ? "with-option" : "by-default");
        std::vector<std::string> argv = {bin("mkdisks").string(), game.string(), disks.string()};
        if (option) argv.insert(argv.begin() + 1, "--stand-ins");
        const RunResult made = run_program({.argv = argv});
        ASSERT_EQ(made.status, 0) << made.out;
        const std::optional<std::string> stand_in = read_file(disks / "disk1" / "install.exe");
        ASSERT_TRUE(stand_in);
        EXPECT_EQ(stand_in->substr(0, 2), "MZ");
        EXPECT_LT(stand_in->size(), 512u);
        for (const std::string program : {"install", "expando", "splice"}) {
            EXPECT_TRUE(read_file(disks / "disk1" / (program + ".exe")) == stand_in) << program;
            EXPECT_FALSE(read_file(disks / "disk1" / (program + ".exe")) == read_file(programs() / program)) << program;
        }
    }
}

// An install with --strip holds each program once, stripped.
TEST_F(InstalledTree, StrippedInstallHoldsEachProgramOnce) {
    const fs::path stripped = scratch_ / "stripped";
    const RunResult installed =
        run_program({.argv = {CMAKE_COMMAND, "--install", BUILD_DIR, "--prefix", stripped.string(), "--strip"}});
    ASSERT_EQ(installed.status, 0) << installed.out;
    const fs::path libexec = stripped / "libexec" / "zarn";
    EXPECT_EQ(names_in(libexec), (std::set<std::string>{"command", "expando", "install", "splice"}));
    for (const std::string program : {"install", "expando", "splice", "command"})
        EXPECT_LT(fs::file_size(libexec / program), fs::file_size(fs::path(BUILD_DIR) / "bin" / program)) << program;
}

// The whole install from stand-in disks, every program from the installed
// tree: dos runs libexec's install for INSTALL.EXE, and install, command,
// expando and splice run from there too. The game comes out byte for byte.
TEST_F(InstalledTree, StandInDisksInstallTheGame) {
    if (!tmux_available()) GTEST_SKIP() << "tmux is not installed";
    const fs::path game = make_game();
    const fs::path disks = scratch_ / "disks";
    const RunResult made = run_program({.argv = {bin("mkdisks").string(), game.string(), disks.string()}});
    ASSERT_EQ(made.status, 0) << made.out;
    const fs::path drive_c = scratch_ / "drive_c";
    fs::create_directory(drive_c);
    std::vector<fs::path> disk_dirs;
    for (int disk = 1; disk <= 4; ++disk) disk_dirs.push_back(disks / ("disk" + std::to_string(disk)));
    TmuxPane pane("installed",
                  {bin("dos").string(), "--mount", drive_a_mount(disk_dirs), "--mount", "C=" + drive_c.string(),
                   "--drive", "A", "install"},
                  scratch_.string());
    ASSERT_TRUE(pane.started());
    ASSERT_NO_FATAL_FAILURE(go_to_install(pane, "ZARN"));
    ASSERT_NO_FATAL_FAILURE(swap_in_each_disk(pane));
    ASSERT_EQ(pane.wait_for_status(EXPANSION_WAIT), 0) << pane.capture();
    EXPECT_NE(pane.capture().find("Type ZARN to play."), std::string::npos) << pane.capture();
    expect_game_installed_in(drive_c / "ZARN", game);
}

// The installed zarn-setup runs the dos beside it in bin, which runs
// libexec's programs: the whole install with nobody at the keyboard from one
// folder of all the files of stand-in disks, the game byte for byte.
TEST_F(InstalledTree, ZarnSetupInstallsTheGameWithTheDosBesideIt) {
    const fs::path game = make_game();
    const fs::path disks = scratch_ / "disks";
    const RunResult made = run_program({.argv = {bin("mkdisks").string(), game.string(), disks.string()}});
    ASSERT_EQ(made.status, 0) << made.out;
    const fs::path all = scratch_ / "all";
    fs::create_directory(all);
    for (int disk = 1; disk <= 4; ++disk) fs::copy(disks / ("disk" + std::to_string(disk)), all);
    const fs::path games = scratch_ / "games";
    const RunResult r = run_program({.argv = {bin("zarn-setup").string(), "--headless", "--keys", "xcZARN{Enter}yxxx",
                                              all.string(), games.string()},
                                     .merge_stderr = false});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    expect_game_installed_in(games / "ZARN", game);
}

// In the installed tree too, a DOS executable stands in only for this
// system's DOS-side programs: one named after a tool in bin, or after
// anything else, is refused as DOS refuses it, directly and from a batch file.
TEST_F(InstalledTree, DosExecutablesNamedAfterHostToolsAreRefused) {
    const fs::path c = scratch_ / "c";
    for (const char* name : {"DOS.EXE", "MKDISKS.EXE", "LZARI_PACK.EXE", "MAKE_DEMO_GAME.EXE", "OTHER.EXE"})
        write_file(c / name, "MZ");
    write_file(c / "CHAIN.BAT", "MKDISKS " + scratch_.string() + "\r\nDOS --help\r\n");
    for (const char* name : {"DOS", "MKDISKS", "LZARI_PACK", "MAKE_DEMO_GAME", "OTHER"}) {
        const RunResult r = run_program({.argv = {bin("dos").string(), "--mount", "C=" + c.string(), name, "--help"}});
        EXPECT_EQ(r.status, 1) << name << ": " << r.out;
        EXPECT_EQ(r.out, "Bad command or file name\n") << name;
    }
    const RunResult chained = run_program({.argv = {bin("dos").string(), "--mount", "C=" + c.string(), "CHAIN"}});
    EXPECT_EQ(chained.out, "Bad command or file name\nBad command or file name\n");
    EXPECT_EQ(chained.status, 1);
}

}  // namespace
}  // namespace zarn::test
