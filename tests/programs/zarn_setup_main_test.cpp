// zarn-setup, run from where the build puts it, beside dos: the command
// lines it refuses, DIR made when missing, the dos options it passes on, and
// whole installs of the demo game through it from each form of disk set.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "tests/support/demo_install.h"
#include "tests/support/run_program.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_files.h"

namespace zarn::test {
namespace {

namespace fs = std::filesystem;

const std::string ZARN_SETUP = std::string(ZARN_PROGRAMS_DIR) + "/zarn-setup";
const fs::path DEMO_DISKS = DEMO_DISKS_DIR;
const fs::path DEMO_GAME = DEMO_GAME_DIR;

// The install into C:\ZARN: the opening screen, drive C, the path, the
// confirmation, then a key at each of the three disk prompts and no swap
// key, since zarn-setup has the disks swap themselves.
constexpr char INSTALL_KEYS[] = "xcZARN{Enter}yxxx";

const std::string HINT = "Try 'zarn-setup --help' for more information.\n";
const std::string RAN_OUT = "dos: the keys ran out: install got Ctrl-C at a key wait\n";
const std::string OPENING = "Press any key to continue or ESC to quit.";

RunResult run_setup(const std::vector<std::string>& args) {
    std::vector<std::string> argv{ZARN_SETUP};
    argv.insert(argv.end(), args.begin(), args.end());
    return run_program({.argv = argv, .merge_stderr = false});
}

// The last screen of a headless run's output (25 rows and an empty line),
// for a failure's message.
std::string last_screen(const std::string& out) {
    size_t start = out.size();
    for (int line = 0; line < 26 && start > 1; ++line) {
        const size_t newline = out.rfind('\n', start - 2);
        start = newline == std::string::npos ? 0 : newline + 1;
    }
    return out.substr(start);
}

size_t count_of(const std::string& text, const std::string& part) {
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++count;
    return count;
}

// Each refusal is one line (wrong use of the command line with the hint to
// --help after it), status 2, before anything is made or run.
TEST(ZarnSetup, RefusesWhatItCannotRunBeforeMakingDir) {
    TempDir dir;
    const std::string set = dir.at("set");
    make_dirs(set);
    write_file(dir.at("file"), "a file");
    const std::string c = dir.at("c");
    struct Case {
        std::vector<std::string> args;
        std::string err;
    };
    const Case cases[] = {
        {{}, "zarn-setup: missing DISKSET and DIR\n" + HINT},
        {{set}, "zarn-setup: missing DIR after DISKSET\n" + HINT},
        {{set, c, "--headless"}, "zarn-setup: one word too many: '--headless' (options go before DISKSET)\n" + HINT},
        {{"", c}, "zarn-setup: DISKSET and DIR must not be empty\n" + HINT},
        {{set, ""}, "zarn-setup: DISKSET and DIR must not be empty\n" + HINT},
        {{"--bogus", set, c}, "zarn-setup: unrecognized option '--bogus'\n" + HINT},
        {{"--list", set, c}, "zarn-setup: unrecognized option '--list'\n" + HINT},
        {{"--keys"}, "zarn-setup: option '--keys' requires an argument\n" + HINT},
        {{"--headless=yes", set, c}, "zarn-setup: option '--headless' doesn't allow an argument\n" + HINT},
        {{"--drive", "A", set, c}, "zarn-setup: --drive: zarn-setup makes drive A current itself\n"},
        {{"--headless", "--drive=C", set, c}, "zarn-setup: --drive: zarn-setup makes drive A current itself\n"},
        {{"--mount", "A=" + set, set, c}, "zarn-setup: --mount A=: zarn-setup mounts DISKSET on A itself\n"},
        {{"--mount=a=x", set, c}, "zarn-setup: --mount A=: zarn-setup mounts DISKSET on A itself\n"},
        {{"--mou", "A=x", set, c}, "zarn-setup: --mount A=: zarn-setup mounts DISKSET on A itself\n"},
        {{"--mount", "D=" + set, "--mount", "c=" + c, set, c},
         "zarn-setup: --mount C=: zarn-setup mounts DIR on C itself\n"},
        {{"--disk", "a=x", set, c}, "zarn-setup: --disk A=: zarn-setup mounts DISKSET on A itself\n"},
        {{"--disk=C=x", set, c}, "zarn-setup: --disk C=: zarn-setup mounts DIR on C itself\n"},
        {{dir.at("nope.zip"), c}, "zarn-setup: " + dir.at("nope.zip") + ": No such file or directory\n"},
        {{set, dir.at("file")}, "zarn-setup: " + dir.at("file") + " is not a directory\n"},
    };
    for (const Case& k : cases) {
        const std::string joined = ::testing::PrintToString(k.args);
        const RunResult r = run_setup(k.args);
        EXPECT_EQ(r.status, 2) << joined;
        EXPECT_EQ(r.out, "") << joined;
        EXPECT_EQ(r.err, k.err) << joined;
        EXPECT_FALSE(exists(c)) << joined;
    }
}

// zarn-setup runs the dos in its own directory and no other: a copy of it
// alone in a directory says so, and makes nothing.
TEST(ZarnSetup, RefusesWithoutDosBesideIt) {
    TempDir dir;
    make_dirs(dir.at("set"));
    const std::string alone = dir.at("alone/zarn-setup");
    make_dirs(dir.at("alone"));
    fs::copy_file(ZARN_SETUP, alone);
    fs::permissions(alone, fs::perms::owner_all);
    const RunResult r = run_program({.argv = {alone, dir.at("set"), dir.at("c")}, .merge_stderr = false});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err,
              "zarn-setup: no dos to run beside zarn-setup: " + dir.at("alone/dos") + ": No such file or directory\n");
    EXPECT_FALSE(exists(dir.at("c")));
}

// A missing DIR is made with mode 0777 less the umask, an existing one is
// taken as it is, and a DIR whose parent is missing is refused, naming the
// parent. Commas in DISKSET and DIR are names, not lists of disks: the
// installer starts on drive A of the set, and its opening screen is the
// last before the keys run out.
TEST(ZarnSetup, MakesDirWhenMissingAndRefusesItWithoutItsParent) {
    TempDir dir;
    const std::string set = dir.at("set, 1");
    write_file(set + "/README.TXT", "the disks");
    struct Case {
        mode_t umask;
        unsigned mode;
    };
    for (const Case k : {Case{022, 0755}, Case{077, 0700}, Case{002, 0775}}) {
        SCOPED_TRACE(k.umask);
        const std::string c = dir.at("drive,c" + std::to_string(k.umask));
        const mode_t before = umask(k.umask);
        const RunResult r = run_setup({"--headless", set, c});
        umask(before);
        EXPECT_EQ(r.status, 130) << r.err;
        EXPECT_EQ(r.err, RAN_OUT);
        EXPECT_EQ(count_of(r.out, OPENING), 1u) << r.out;
        struct stat st {};
        ASSERT_EQ(stat(c.c_str(), &st), 0);
        EXPECT_TRUE(S_ISDIR(st.st_mode));
        EXPECT_EQ(st.st_mode & 07777, k.mode);
        EXPECT_TRUE(fs::is_empty(c));
    }

    const std::string existing = dir.at("existing");
    write_file(existing + "/KEEP.TXT", "kept");
    const RunResult again = run_setup({"--headless", set, existing});
    EXPECT_EQ(again.status, 130) << again.err;
    EXPECT_EQ(again.err, RAN_OUT);
    EXPECT_EQ(list_dir(existing), std::vector<std::string>{"KEEP.TXT"});
    EXPECT_EQ(read_file(existing + "/KEEP.TXT"), "kept");

    for (const std::string& missing : {dir.at("no/c"), dir.at("no/c/"), dir.at("no//c")}) {
        const RunResult r = run_setup({"--headless", set, missing});
        EXPECT_EQ(r.status, 2) << missing;
        EXPECT_EQ(r.out, "") << missing;
        EXPECT_EQ(r.err, "zarn-setup: cannot make " + missing + ": " + dir.at("no") + " does not exist\n");
        EXPECT_FALSE(exists(dir.at("no"))) << missing;
    }
}

// The dos options before DISKSET reach dos as they were written, each with
// its argument, as one word (--keys=x) or two (--keys x): the screens go to
// the log; dos itself refuses --screen-log without --headless; another
// letter mounted is a drive the installer's survey sees.
TEST(ZarnSetup, PassesDosOptionsOn) {
    TempDir dir;
    const std::string set = dir.at("set");
    write_file(set + "/README.TXT", "the disks");
    make_dirs(dir.at("d"));
    const std::string c = dir.at("c");
    const std::string log = dir.at("screens.txt");

    RunResult r = run_setup({"--headless", "--screen-log=" + log, "--keys=x", set, c});
    EXPECT_EQ(r.status, 130) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, RAN_OUT);
    const std::string screens = read_file(log).value_or("");
    EXPECT_EQ(count_of(screens, OPENING), 1u) << screens;
    EXPECT_EQ(count_of(screens, "To continue, select an available drive."), 1u) << screens;
    EXPECT_NE(screens.find("D: Not Available"), std::string::npos) << screens;

    r = run_setup({"--keys", "x", "--screen-log", log, set, c});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "dos: --screen-log needs --headless\n");

    r = run_setup({"--headless", "--mount", "D=" + dir.at("d"), "--keys", "x", set, c});
    EXPECT_EQ(r.status, 130) << r.err;
    EXPECT_EQ(r.err, RAN_OUT);
    EXPECT_EQ(count_of(r.out, "To continue, select an available drive."), 1u) << r.out;
    EXPECT_EQ(r.out.find("D: Not Available"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("E: Not Available"), std::string::npos) << r.out;
}

// zarn-setup --headless --keys INSTALL_KEYS DISKSET DIR, DIR missing
// before: the game comes out byte for byte in DIR\ZARN, and nothing else is
// made in DIR.
class ZarnSetupInstall : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(fs::is_regular_file(DEMO_DISKS / "disk1" / "_.QX1")) << "no demo disks in " << DEMO_DISKS;
    }

    void expect_install_from(const fs::path& disk_set) {
        const fs::path dir = fs::path(temp_.path()) / "games, new";
        const RunResult r = run_setup({"--headless", "--keys", INSTALL_KEYS, disk_set.string(), dir.string()});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");
        EXPECT_NE(last_screen(r.out).find("Type ZARN to play."), std::string::npos) << last_screen(r.out);
        EXPECT_EQ(names_in(dir), std::set<std::string>{"ZARN"});
        expect_game_installed_in(dir / "ZARN", DEMO_GAME);
    }

    TempDir temp_;
};

// A zip whose top holds the folders disk1 .. disk4 is a changer over them.
TEST_F(ZarnSetupInstall, FromAZipOfTheDiskFolders) {
    const fs::path zip = fs::path(temp_.path()) / "zarn disks, 1993.zip";
    const RunResult made = run_program(
        {.argv = {CMAKE_COMMAND, "-E", "tar", "cf", zip.string(), "--format=zip", "disk1", "disk2", "disk3", "disk4"},
         .cwd = DEMO_DISKS.string()});
    ASSERT_EQ(made.status, 0) << made.out;
    expect_install_from(zip);
}

// A host folder whose top holds the folders disk1 .. disk4 is a changer over
// them, as the zip's top is.
TEST_F(ZarnSetupInstall, FromAFolderOfTheDiskFolders) {
    const fs::path set = fs::path(temp_.path()) / "Zarn disks";
    for (int disk = 1; disk <= 4; ++disk) {
        const std::string name = "disk" + std::to_string(disk);
        fs::create_directories(set / name);
        fs::copy(DEMO_DISKS / name, set / name);
    }
    expect_install_from(set);
}

// One folder of all the disks' files is one disk that holds everything.
TEST_F(ZarnSetupInstall, FromOneFolderOfAllTheFiles) {
    const fs::path set = fs::path(temp_.path()) / "all";
    fs::create_directory(set);
    for (int disk = 1; disk <= 4; ++disk) fs::copy(DEMO_DISKS / ("disk" + std::to_string(disk)), set);
    expect_install_from(set);
}

}  // namespace
}  // namespace zarn::test
