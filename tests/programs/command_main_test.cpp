/*
 * Runs the built `command` binary with `/c LINE` on temporary directories mounted as drives, and
 * checks its exit status, its exact output and the files left on the host. The fixture lays out
 * two drives and a drive table; each call of its helper encodes that table into the environment of
 * a new process, so what passes from one command to the next is the files on disk. Copies come
 * first, then subst, programs found by name, and batch files. The last two tests do without the
 * fixture, since they are about how the interpreter is started.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <filesystem>

#include "platform/dos/drive_table.h"
#include "tests/support/drive_test_support.h"
#include "tests/support/run_program.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_files.h"

namespace zarn::test {
namespace {

using namespace zarn::host;

// Compared with the whole of standard output, so the leading spaces and the newline count; the
// batch test joins two of them for two copies.
constexpr char COPIED[] = "        1 file(s) copied\n";

// The interpreter as run_command starts it: A: holds the install disk, C: is
// current with C:\GAMES as its current directory.
class CommandTest : public ::testing::Test {
protected:
    // The host names mix upper and lower case, and the tests type them in other cases, so each
    // lookup also shows that case doesn't matter. Mode 0750 is one a newly created file would
    // hardly get by default, which lets a test see that the mode came from the source.
    void SetUp() override {
        write_file(dir.at("a/splice.exe"), "splice bytes", 0750);
        write_file(dir.at("a/_.QX1"), "first archive");
        put_probe(dir.at("a/DOS_PROBE.EXE"));
        make_dirs(dir.at("c/GAMES"));
        table = make_table({{'C', {dir.at("c")}}, {'A', {dir.at("a")}}});
        // Drives count from A as 1, so 3 is C. The directory is given relative to the drive's
        // root, without letter or leading backslash.
        table.drive(3)->current_dir = "GAMES";
    }
    // The whole line is one argument, so splitting it into words is left to the interpreter.
    // Standard error stays apart from standard output, which lets the tests compare `out` exactly.
    RunResult command(const std::string& line) {
        return run_program({.argv = {bin_dir() + "/command", "/c", line},
                            .env = {std::string(DRIVE_TABLE_VARIABLE) + "=" + encode_drive_table(table),
                                    "COMSPEC=" + bin_dir() + "/command", "PATH=C:\\TOOLS", probe_environment()},
                            .merge_stderr = false});
    }
    // The mask drops the file type and leaves the permission bits with setuid, setgid and sticky.
    // When stat fails, the zeroed struct gives 0, which matches none of the modes the tests
    // expect.
    mode_t mode_of(const std::string& path) {
        struct stat st {};
        stat(path.c_str(), &st);
        return st.st_mode & 07777;
    }

    TempDir dir;
    DriveTable table;
};

// With no destination the copy goes to C:\GAMES. It takes the name as the host spells it,
// `splice.exe`, not as it was typed.
TEST_F(CommandTest, CopyIntoTheCurrentDirectoryUnderTheSameName) {
    const RunResult r = command("copy A:SPLICE.EXE");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, COPIED);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(read_file(dir.at("c/GAMES/splice.exe")), "splice bytes");
    EXPECT_EQ(mode_of(dir.at("c/GAMES/splice.exe")), 0750u);
    EXPECT_EQ(list_dir(dir.at("c/GAMES")), (std::vector<std::string>{"splice.exe"}));
}

TEST_F(CommandTest, CopyToANameReplacesAnExistingFile) {
    // The old text has 38 bytes and the new one 13, so a copy that failed to cut the file would
    // leave a tail. The name differs from the typed one only in case: a second file beside it
    // would show in the listing.
    write_file(dir.at("c/GAMES/_.qx1"), "stale and much longer than the new one", 0600);
    const RunResult r = command("copy A:_.QX1 _.QX1");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, COPIED);
    EXPECT_EQ(list_dir(dir.at("c/GAMES")), (std::vector<std::string>{"_.qx1"}));
    EXPECT_EQ(read_file(dir.at("c/GAMES/_.qx1")), "first archive");
    // The file replaced keeps its own mode, as the host's cp keeps it.
    EXPECT_EQ(mode_of(dir.at("c/GAMES/_.qx1")), 0600u);
}

// Each destination form is traced to a host path. From C:\GAMES, `..\Renamed.Bin` lands in the
// root of C as `Renamed.Bin`, with the case as typed; the last line adds tabs and surplus spaces
// between the words.
TEST_F(CommandTest, CopyDestinations) {
    struct Case {
        const char* line;
        const char* result;  // below c/
    };
    const Case cases[] = {
        {"copy a:_.qx1 C:\\", "_.QX1"},  // into a directory, the source's own name
        {"COPY A:\\_.QX1 \\GAMES", "GAMES/_.QX1"},
        {"copy A:_.QX1 C:", "GAMES/_.QX1"},  // the drive's current directory
        {"copy A:_.QX1 ..\\Renamed.Bin", "Renamed.Bin"},
        {"  copy\tA:_.QX1   C:\\GAMES\\new.dat  ", "GAMES/new.dat"},
    };
    for (const Case& c : cases) {
        // Emptied, not made anew: drive C is the directory that was mounted.
        for (const std::filesystem::directory_entry& e : std::filesystem::directory_iterator(dir.at("c")))
            std::filesystem::remove_all(e.path());
        // The table still names GAMES as the current directory of C, so it has to exist again
        // before the next command runs.
        make_dirs(dir.at("c/GAMES"));
        const RunResult r = command(c.line);
        EXPECT_EQ(r.status, 0) << c.line;
        EXPECT_EQ(r.out, COPIED) << c.line;
        EXPECT_EQ(read_file(dir.at(std::string("c/") + c.result)), "first archive") << c.line;
    }
}

TEST_F(CommandTest, CopyFailuresChangeNothingAndSaySo) {
    write_file(dir.at("c/GAMES/keep.txt"), "keep");
    struct Case {
        const char* line;
        const char* out;
    };
    // A source that isn't found, or a wrong number of words, gives one line only. Once the source
    // is found, a failure also reports 0 files copied. Names come back in upper case. `copy
    // keep.txt` has the current directory as its destination, and so meets itself.
    const Case cases[] = {
        {"copy a:nothere.exe", "File not found - A:NOTHERE.EXE\n"},
        {"copy A:SPLICE.EXE\\X", "File not found - A:SPLICE.EXE\\X\n"},
        {"copy b:x.exe", "File not found - B:X.EXE\n"},
        {"copy A:\\", "File not found - A:\\\n"},
        {"copy", "Required parameter missing\n"},
        {"copy A:_.QX1 B C", "Too many parameters - C\n"},
        {"copy keep.txt", "File cannot be copied onto itself\n        0 file(s) copied\n"},
        {"copy KEEP.TXT C:\\GAMES\\keep.txt", "File cannot be copied onto itself\n        0 file(s) copied\n"},
        {"copy A:_.QX1 C:\\NODIR\\X", "Invalid directory - C:\\NODIR\\X\n        0 file(s) copied\n"},
    };
    for (const Case& c : cases) {
        const RunResult r = command(c.line);
        EXPECT_EQ(r.status, 1) << c.line;
        EXPECT_EQ(r.out, c.out) << c.line;
        EXPECT_EQ(list_dir(dir.at("c/GAMES")), (std::vector<std::string>{"keep.txt"})) << c.line;
        EXPECT_EQ(read_file(dir.at("c/GAMES/keep.txt")), "keep") << c.line;
    }
}

// Past a file-size limit the copy fails as on a full disk, and no temporary
// file is left behind, however often it is tried.
TEST_F(CommandTest, CopyPastAFileSizeLimitSaysSoAndLeavesNothing) {
    // The source has 13 bytes and the limit is 4, so the write breaks off midway. The second round
    // would show whether remains of the first get in the way.
    for (int attempt = 1; attempt <= 2; ++attempt) {
        SCOPED_TRACE("attempt " + std::to_string(attempt));
        const RunResult r =
            run_program({.argv = {"prlimit", "--fsize=4", "--", bin_dir() + "/command", "/c", "copy A:_.QX1 _.QX1"},
                         .env = {std::string(DRIVE_TABLE_VARIABLE) + "=" + encode_drive_table(table)},
                         .out = Stdout::pipe,  // a pipe has no size to limit
                         .merge_stderr = false});
        EXPECT_EQ(r.status, 1) << r.err;
        EXPECT_EQ(r.out, "Insufficient disk space\n        0 file(s) copied\n");
        EXPECT_EQ(list_dir(dir.at("c/GAMES")), std::vector<std::string>{});
    }
}

// A FIFO or a device node is neither replaced by a copy nor read as a file:
// copy refuses, and every node stays as it was. Device nodes need root to
// be made; without it only FIFOs are tried.
TEST_F(CommandTest, CopyLeavesFifosAndDevicesAlone) {
    ASSERT_EQ(mkfifo(dir.at("c/GAMES/pipe").c_str(), 0644), 0);
    ASSERT_EQ(mkfifo(dir.at("c/GAMES/_.QX1").c_str(), 0644), 0);
    ASSERT_EQ(mkfifo(dir.at("a/fifo").c_str(), 0644), 0);
    // Major 1, minor 3 is the null device on Linux.
    const bool devices = mknod(dir.at("c/GAMES/null").c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0 &&
                         mknod(dir.at("a/dev").c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0;
    struct Case {
        const char* line;
        const char* out;
        bool device;
    };
    // In the second case the destination is a directory, and the FIFO in the way is the one there
    // with the source's name; the message still gives the destination as typed. A node as the
    // source counts as not found. Opening a FIFO that has no writer would otherwise block the
    // read.
    const Case cases[] = {
        {"copy A:_.QX1 PIPE", "Access denied - PIPE\n        0 file(s) copied\n", false},
        {"copy A:_.QX1 C:\\GAMES", "Access denied - C:\\GAMES\n        0 file(s) copied\n", false},
        {"copy A:_.QX1 C:\\GAMES\\null", "Access denied - C:\\GAMES\\NULL\n        0 file(s) copied\n", true},
        {"copy A:FIFO", "File not found - A:FIFO\n", false},
        {"copy A:DEV newfile", "File not found - A:DEV\n", true},
    };
    // The list is compared in order, and `null` belongs between `_.QX1` and `pipe`, hence the
    // insertion at index 1.
    std::vector<std::string> games{"_.QX1", "pipe"};
    if (devices) games.insert(games.begin() + 1, "null");
    for (const Case& c : cases) {
        if (c.device && !devices) continue;
        const RunResult r = command(c.line);
        EXPECT_EQ(r.status, 1) << c.line;
        EXPECT_EQ(r.out, c.out) << c.line;
        EXPECT_EQ(list_dir(dir.at("c/GAMES")), games) << c.line;
        // lstat looks at the entry itself, so a symbolic link put in a node's place would not pass
        // for it.
        for (const char* node : {"c/GAMES/pipe", "c/GAMES/_.QX1", "a/fifo"}) {
            struct stat st {};
            EXPECT_TRUE(lstat(dir.at(node).c_str(), &st) == 0 && S_ISFIFO(st.st_mode)) << c.line << ": " << node;
        }
        for (const char* node : {"c/GAMES/null", "a/dev"}) {
            struct stat st {};
            if (devices) {
                EXPECT_TRUE(lstat(dir.at(node).c_str(), &st) == 0 && S_ISCHR(st.st_mode)) << c.line << ": " << node;
            }
        }
    }
}

// Only `/d` with a single drive letter, or no words at all, succeeds, and does so silently. Other
// forms end with status 1 and a message.
TEST_F(CommandTest, SubstChangesNothing) {
    struct Case {
        const char* line;
        int status;
        bool says_something;
    };
    const Case cases[] = {
        {"subst A: /d", 0, false}, {"SUBST a: /D", 0, false},       {"subst", 0, false},
        {"subst A:", 1, true},     {"subst A: /d x", 1, true},      {"subst 1: /d", 1, true},
        {"subst AB /d", 1, true},  {"subst A: C:\\GAMES", 1, true},
    };
    for (const Case& c : cases) {
        const RunResult r = command(c.line);
        EXPECT_EQ(r.status, c.status) << c.line;
        EXPECT_EQ(!r.out.empty(), c.says_something) << c.line << ": " << r.out;
        // The first newline has to be the last character, so a message is exactly one line; with
        // empty output there is no newline to find.
        EXPECT_EQ(r.out.find('\n'), r.out.empty() ? std::string::npos : r.out.size() - 1) << c.line;
    }
    EXPECT_EQ(list_dir(dir.at("c/GAMES")), std::vector<std::string>{});
}

// The extension may be left out, and spaces and tabs in a row separate words just once. The
// probe's status here equals the number of words after `args`: 3, then 0. In the second run the
// probe is not in C:\GAMES but is found through PATH in C:\TOOLS.
TEST_F(CommandTest, OtherNamesRunAsProgramsWithTheirWords) {
    const RunResult r = command("A:DOS_PROBE args one  two\tthree");
    EXPECT_EQ(r.status, 3);  // the program's own status
    EXPECT_EQ(r.out, "[one]\n[two]\n[three]\ncwd " + dir.at("c/GAMES") + "\n");
    put_probe(dir.at("c/TOOLS/dos_probe.exe"));
    const RunResult from_path = command("dos_probe args");
    EXPECT_EQ(from_path.status, 0);
    EXPECT_EQ(from_path.out, "cwd " + dir.at("c/GAMES") + "\n");
}

// A host executable on a drive is no program: nothing stands in for its name.
TEST_F(CommandTest, NothingToRun) {
    // Were the script run by the host, it would create `ran`; its absence is checked after the
    // loop.
    write_file(dir.at("a/TOOL.COM"), "#!/bin/sh\necho ran > " + dir.at("ran") + "\n", 0755);
    for (const char* line : {"zork", "A:TOOL", "C:\\TOOLS\\X", "A:"}) {
        const RunResult r = command(line);
        EXPECT_EQ(r.status, 1) << line;
        EXPECT_EQ(r.out, "Bad command or file name\n") << line;
    }
    EXPECT_FALSE(exists(dir.at("ran")));
    const RunResult empty = command("   ");
    EXPECT_EQ(empty.status, 0);
    EXPECT_EQ(empty.out, "");
}

// `install` is found through PATH as INSTALL.BAT. %1 becomes `_.QX1`, %2 becomes `copied.bin`, and
// `%%` one percent sign, so the probe prints `[100%]`. The expected output has nothing for the
// remark, the empty line or the commands themselves.
TEST_F(CommandTest, BatchFilesRunLineByLine) {
    write_file(dir.at("c/TOOLS/INSTALL.BAT"),
               "rem a comment\r\n"
               "\r\n"
               "copy A:%1 C:\\GAMES\\%2\r\n"
               "@copy A:SPLICE.EXE\r\n"
               "A:DOS_PROBE args 100%%\r\n");
    const RunResult r = command("install _.QX1 copied.bin");
    EXPECT_EQ(r.out, std::string(COPIED) + COPIED + "[100%]\ncwd " + dir.at("c/GAMES") + "\n");
    EXPECT_EQ(r.status, 1);  // the last line's status: one argument
    EXPECT_EQ(read_file(dir.at("c/GAMES/copied.bin")), "first archive");
    EXPECT_EQ(read_file(dir.at("c/GAMES/splice.exe")), "splice bytes");
}

// The batch file names itself without end, so a limit on nesting has to stop it. The message
// appears once, not once for each level left.
TEST_F(CommandTest, BatchFileCallingItselfStops) {
    write_file(dir.at("c/GAMES/LOOP.BAT"), "loop\n");
    const RunResult r = command("loop");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "Batch files nested too deep\n");
}

// An empty drive table ends the run with status 2 and a hint on standard error, before any copy is
// tried. Help is asked for with no table set by the test and still succeeds.
TEST(CommandOutsideDos, SaysHowToStartIt) {
    const RunResult r = run_program({.argv = {bin_dir() + "/command", "/c", "copy A:X"},
                                     .env = {std::string(DRIVE_TABLE_VARIABLE) + "="},
                                     .merge_stderr = false});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "command: start it through dos: dos --mount A=DIR command /c LINE\n");
    const RunResult help = run_program({.argv = {bin_dir() + "/command", "--help"}, .merge_stderr = false});
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("usage: command /c LINE"), std::string::npos);
}

TEST(CommandUsage, NeedsSlashC) {
    TempDir dir;
    make_dirs(dir.at("c"));
    // A valid table is passed so that the arguments alone cause the failure: none at all, a
    // command without `/c`, and another switch in its place.
    const DriveTable table = make_table({{'C', {dir.at("c")}}});
    for (const std::vector<std::string>& args : {std::vector<std::string>{}, {"copy", "A:X"}, {"/k", "x"}}) {
        std::vector<std::string> argv{bin_dir() + "/command"};
        argv.insert(argv.end(), args.begin(), args.end());
        const RunResult r = run_program({.argv = argv,
                                         .env = {std::string(DRIVE_TABLE_VARIABLE) + "=" + encode_drive_table(table)},
                                         .merge_stderr = false});
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.err, "usage: command /c LINE\n");
    }
}

}  // namespace
}  // namespace zarn::test
