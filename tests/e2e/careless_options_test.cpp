// Careless options and hostile bytes, through the real programs: a screen
// log or key file that names a mounted disk, a log that cannot be written,
// a key file without end, a member name with terminal controls, outputs the
// user may not write or whose mode is their own, and Ctrl-C at each disk
// prompt. Devices reach the programs through links in the test's folder.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "config/access_token.h"
#include "tests/support/demo_install.h"
#include "tests/support/drive_test_support.h"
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
const std::string EXPANDO = EXPANDO_PATH;
const std::string LZARI_PACK = LZARI_PACK_PATH;

// Whole install keys for a changer that swaps itself.
constexpr char KEYS[] = "xcZARN{Enter}yxxx";

class CarelessOptions : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(fs::is_regular_file(DEMO_DISKS / "disk1" / "_.QX1")) << "no demo disks in " << DEMO_DISKS;
        copy_demo_disks(DEMO_DISKS, at("set"));
        fs::create_directories(at("c"));
    }

    fs::path at(const std::string& relative) const { return fs::path(temp_.at(relative)); }

    RunResult dos(const std::vector<std::string>& options, const std::vector<std::string>& before = {}) const {
        std::vector<std::string> argv = before;
        argv.push_back("timeout");
        argv.push_back("300");
        argv.push_back(DOS);
        argv.insert(argv.end(), options.begin(), options.end());
        return run_program({.argv = argv, .merge_stderr = false});
    }

    TempDir temp_;
};

TEST_F(CarelessOptions, NeitherTheLogNorTheKeysMayBeAMountedDisk) {
    if (!have_archivers()) GTEST_SKIP() << NO_ARCHIVERS;
    fs::copy_file(DEMO_IMAGES / "disk1.img", at("disk1.img"));
    ASSERT_TRUE(make_archive("zip", temp_.at("set"), temp_.at("set.zip")));
    ASSERT_EQ(link(temp_.at("disk1.img").c_str(), temp_.at("alias.img").c_str()), 0);
    struct Case {
        std::string disk;   // mounted on A
        std::string named;  // given to the option
    };
    const Case cases[] = {
        {temp_.at("disk1.img"), temp_.at("disk1.img")},
        {temp_.at("set.zip"), temp_.at("set.zip")},
        {temp_.at("disk1.img"), temp_.at("alias.img")},  // the same file by another name
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.named);
        const std::optional<std::string> before = read_file(c.disk);
        RunResult r = dos({"--headless", "--screen-log", c.named, "--mount", "A=" + c.disk, "install"});
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.err, "dos: --screen-log " + c.named + " is drive A:'s disk: name another file\n");
        r = dos({"--keys-file", c.named, "--mount", "A=" + c.disk, "install"});
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.err, "dos: --keys-file " + c.named + " is drive A:'s disk, no key script\n");
        EXPECT_TRUE(before && read_file(c.disk) == before) << "the disk changed";
    }
}

// A log that cannot be written whole is said, and the run fails though the
// install succeeded; an earlier log is left as it was, and no temporary
// beside it.
TEST_F(CarelessOptions, ALostScreenIsSaidAndTheRunFails) {
    const std::string full = temp_.link_to("full", "/dev/full");
    RunResult r = dos({"--headless", "--auto-swap", "--screen-log", full, "--keys", KEYS, "--mount",
                       "A=" + temp_.at("set"), "--mount", "C=" + temp_.at("c"), "install"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "dos: the screens could not be written to " + full + ": No space left on device\n");
    expect_game_installed_in(at("c/ZARN"), DEMO_GAME);

    // Standard output on a full device.
    fs::remove_all(at("c/ZARN"));
    r = run_program(
        {.argv = {"sh", "-c", "exec \"$@\" > \"$0\"", full, "timeout", "300", DOS, "--headless", "--auto-swap",
                  "--keys", KEYS, "--mount", "A=" + temp_.at("set"), "--mount", "C=" + temp_.at("c"), "install"},
         .merge_stderr = false});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "dos: the screens could not be written to standard output: No space left on device\n");

    // A file system that fills up: a tmpfs of 16 KiB in a namespace of its
    // own, an earlier log on it.
    fs::remove_all(at("c/ZARN"));
    const fs::path small = at("small");
    const fs::path left = at("left");
    fs::create_directories(small);
    fs::create_directories(left);
    const std::vector<std::string> in_namespace = in_own_namespace(
        "small=$1 left=$2; shift 2; mount -t tmpfs -o size=16k zarn \"$small\" || exit 99; "
        "echo earlier > \"$small/screens.log\"; \"$@\"; status=$?; ls -A \"$small\" > \"$left/names\"; "
        "cp \"$small/screens.log\" \"$left/\"; exit $status",
        {small.string(), left.string()});
    if (const std::string refused = own_namespace_refused(in_namespace); !refused.empty()) GTEST_SKIP() << refused;
    r = dos({"--headless", "--auto-swap", "--screen-log", (small / "screens.log").string(), "--keys", KEYS, "--mount",
             "A=" + temp_.at("set"), "--mount", "C=" + temp_.at("c"), "install"},
            in_namespace);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "dos: the screens could not be written to " + (small / "screens.log").string() +
                         ": No space left on device\n");
    EXPECT_EQ(read_file(left / "screens.log"), "earlier\n");
    EXPECT_EQ(read_file(left / "names"), "screens.log\n");
}

// A key script is at most 1 MiB (line breaks, which a script may hold
// without end, count); a device without end is refused at once, a FIFO
// still read.
TEST_F(CarelessOptions, AKeyScriptIsAtMostOneMebibyte) {
    const std::string zero = temp_.link_to("zero", "/dev/zero");
    RunResult r = dos({"--keys-file", zero, "--mount", "A=" + temp_.at("set"), "install"});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "dos: --keys-file " + zero + " holds more than the 1 MiB a key script may\n");
    for (const size_t size : {size_t{1} << 20, (size_t{1} << 20) + 1}) {
        SCOPED_TRACE(size);
        write_file(at("keys"), std::string(size - 5, '\n') + "{Esc}");
        r = dos({"--headless", "--keys-file", temp_.at("keys"), "--mount", "A=" + temp_.at("set"), "--mount",
                 "C=" + temp_.at("c"), "install"});
        if (size == size_t{1} << 20) {
            EXPECT_EQ(r.status, 0) << r.err;
            EXPECT_NE(r.out.find("Type ZARN to play."), std::string::npos);
        } else {
            EXPECT_EQ(r.status, 2);
            EXPECT_EQ(r.err, "dos: --keys-file " + temp_.at("keys") + " holds more than the 1 MiB a key script may\n");
        }
    }
    ASSERT_EQ(mkfifo(temp_.at("fifo").c_str(), 0600), 0);
    r = run_program({.argv = {"sh", "-c", "printf '{Esc}' > \"$0\" & exec \"$@\"", temp_.at("fifo"), "timeout", "300",
                              DOS, "--headless", "--keys-file", temp_.at("fifo"), "--mount", "A=" + temp_.at("set"),
                              "--mount", "C=" + temp_.at("c"), "install"},
                     .merge_stderr = false});
    EXPECT_EQ(r.status, 0) << r.err;
}

// A member's name with terminal controls reaches standard error made
// visible: no control byte, so nothing on the terminal changes.
TEST_F(CarelessOptions, NamesFromADiskReachTheTerminalMadeVisible) {
    ASSERT_TRUE(write_archive(temp_.at("hostile.zip"), "zip", "", "",
                              {{"\x1b]2;TITLE\x07\x1b[2J/../Looks fine, press Enter\r", "x"}}));
    const RunResult r = dos({"--mount", "A=" + temp_.at("hostile.zip"), "install"});
    EXPECT_EQ(r.status, 2);
    for (const char c : r.err) EXPECT_FALSE((c >= 0 && c < 0x20 && c != '\n') || c == 0x7f) << r.err;
    EXPECT_NE(r.err.find("\\x1b]2;TITLE\\x07\\x1b[2J"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("press Enter\\r"), std::string::npos) << r.err;
}

// expando and copy keep the host's rules for outputs: a file the user may
// not write is not replaced, nor one in a folder the user may not write; a
// file replaced keeps its mode. Run as an unprivileged user (root may write
// anything): as nobody through setpriv when the tests run as root.
TEST_F(CarelessOptions, OutputsKeepTheHostsRules) {
    std::vector<std::string> as_user;
    if (geteuid() == 0) {
        if (run_program({.argv = {"sh", "-c", "command -v setpriv"}}).status != 0) GTEST_FAIL() << "needs setpriv";
        as_user = {"setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups", "--"};
    }
    // Copies of the programs, an archive and the outputs where that user
    // may read them; the outputs are that user's.
    const fs::path base = at("hosts");
    fs::create_directories(base / "out");
    fs::create_directories(base / "locked");
    for (const std::string& program : {EXPANDO, LZARI_PACK})
        fs::copy_file(program, base / fs::path(program).filename());
    write_file(base / "game.txt", "the game's own bytes\n");
    ASSERT_EQ(run_program(
                  {.argv = {(base / "lzari_pack").string(), (base / "game.txt").string(), (base / "game.lz").string()}})
                  .status,
              0);
    write_file(base / "out/ro.txt", "read only\n", 0444);
    write_file(base / "out/rw.txt", "theirs\n", 0640);
    write_file(base / "locked/rw.txt", "in a folder they may not write\n", 0666);
    fs::permissions(base / "locked", fs::perms(0555));
    if (geteuid() == 0) {
        const std::vector<std::string> owned = {(base / "out").string(), (base / "out/ro.txt").string(),
                                                (base / "out/rw.txt").string(), (base / "locked/rw.txt").string()};
        for (const std::string& path : owned) ASSERT_EQ(chown(path.c_str(), 65534, 65534), 0) << path;
        for (fs::path up = base; up != fs::path(temp_.path()).parent_path(); up = up.parent_path())
            fs::permissions(up, fs::perms::others_exec | fs::perms::others_read, fs::perm_options::add);
    }
    const auto expando = [&](const std::string& output) {
        std::vector<std::string> argv = as_user;
        argv.insert(argv.end(), {(base / "expando").string(), (base / "game.lz").string(), output, ACCESS_TOKEN});
        return run_program({.argv = argv, .merge_stderr = false});
    };
    struct Case {
        std::string output;
        bool replaced;
        unsigned mode;  // the output's afterwards
    };
    const Case cases[] = {
        {(base / "out/ro.txt").string(), false, 0444},
        {(base / "locked/rw.txt").string(), false, 0666},
        {(base / "out/rw.txt").string(), true, 0640},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.output);
        const std::optional<std::string> before = read_file(c.output);
        const RunResult r = expando(c.output);
        if (c.replaced) {
            EXPECT_EQ(r.status, 0) << r.out;
            EXPECT_EQ(read_file(c.output), "the game's own bytes\n");
        } else {
            EXPECT_EQ(r.status, 255);
            EXPECT_TRUE(r.out.ends_with("??? " + c.output + "\n")) << r.out;
            EXPECT_EQ(read_file(c.output), before);
        }
        EXPECT_EQ(fs::status(c.output).permissions() & fs::perms::mask, fs::perms(c.mode));
        // No temporary left beside it.
        EXPECT_EQ(list_dir(fs::path(c.output).parent_path()).size(),
                  c.output.find("/out/") != std::string::npos ? 2u : 1u);
    }
}

// Ctrl-C at each disk prompt (the keys run out there) ends the installer
// with the script's temporary files gone from the game's folder and the
// game files already complete left whole.
TEST_F(CarelessOptions, CtrlCAtADiskPromptLeavesNoTemporaries) {
    struct Case {
        const char* keys;
        std::set<std::string> left;
    };
    const Case cases[] = {
        {"xcZARN{Enter}y", {"zarn.exe"}},
        {"xcZARN{Enter}y{Swap}x", {"zarn.exe"}},
        {"xcZARN{Enter}y{Swap}x{Swap}x", {"zarn.exe", "zarn.dat"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys);
        fs::remove_all(at("c/ZARN"));
        const RunResult r = dos({"--headless", "--keys", c.keys, "--mount", "A=" + temp_.at("set"), "--mount",
                                 "C=" + temp_.at("c"), "--drive", "A", "install"});
        EXPECT_EQ(r.status, 130);
        EXPECT_EQ(names_in(at("c/ZARN")), c.left);
        for (const std::string& name : c.left)
            EXPECT_TRUE(read_file(at("c/ZARN") / name) == read_file(DEMO_GAME / name));
    }
}

}  // namespace
}  // namespace zarn::test
