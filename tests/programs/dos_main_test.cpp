#include <gtest/gtest.h>

#include "tests/support/drive_test_support.h"
#include "tests/support/run_program.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_files.h"

namespace zarn::test {
namespace {

using namespace zarn::host;

std::string dos() { return bin_dir() + "/dos"; }

TEST(DosLauncher, BadUseIsOneLineAndStatusTwo) {
    TempDir dir;
    make_dirs(dir.at("d"));
    write_file(dir.at("d/OLD.EXE"), "MZ", 0644);   // no host program "old" beside dos
    write_file(dir.at("f"), "a file");
    const std::string d = dir.at("d");
    struct Case {
        std::vector<std::string> args;
        const char* says;
    };
    const Case cases[] = {
        {{}, "no drive mounted"},
        {{"--mount"}, "--mount needs X=DIR"},
        {{"--mount", "A=" + dir.at("nope"), "X"}, "no such directory or image: " },
        {{"--mount", "A=" + dir.at("f"), "X"}, "f: too small for a boot sector"},   // a file is taken for an image
        {{"--mount", "A=" + d, "--mount", "a=" + d, "X"}, "drive A: is mounted twice"},
        {{"--mount", "1=" + d, "X"}, "bad mount"},
        {{"--mount", "A" + d, "X"}, "bad mount"},
        {{"--mount", "A=" + d}, "no program given"},
        {{"--mount", "A=" + d, "--bogus", "X"}, "unknown option --bogus"},
        {{"-x", "--mount", "A=" + d, "X"}, "unknown option -x"},
        {{"--mount", "A=" + d, "--drive", "C", "X"}, "drive C: is not mounted"},
        {{"--mount", "A=" + d, "--drive", "CC", "X"}, "bad drive letter"},
        {{"--mount", "A=" + d, "--drive"}, "--drive needs a drive letter"},
        {{"--mount", "A=" + d, "NOPE"}, "program not found: NOPE"},
        {{"--mount", "A=" + d, dos()}, "program not found: "},   // host paths are no DOS names
        {{"--mount", "A=" + d, "OLD"}, "cannot run A:\\OLD.EXE"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> argv{dos()};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        const RunResult r = run_program({.argv = argv, .merge_stderr = false});
        const std::string joined = ::testing::PrintToString(c.args);
        EXPECT_EQ(r.status, 2) << joined;
        EXPECT_EQ(r.out, "") << joined;
        EXPECT_TRUE(r.err.starts_with("dos: ")) << joined << ": " << r.err;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << joined << ": " << r.err;
        EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << joined << ": " << r.err;
    }
}

TEST(DosLauncher, Help) {
    const RunResult r = run_program({.argv = {dos(), "--help"}, .merge_stderr = false});
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(r.out.starts_with("usage: dos --mount A=DISK[,DISK...] [--mount X=DISK]... [--drive X] PROGRAM"))
        << r.out;
}

TEST(DosLauncher, StartsTheProgramOnTheChosenDriveWithItsStatus) {
    TempDir dir;
    write_file(dir.at("a/DOS_PROBE.EXE"), "MZ", 0644);
    write_file(dir.at("c/sub/DOS_PROBE.EXE"), "MZ", 0644);
    const std::string a = "A=" + dir.at("a");
    const std::string c = "C=" + dir.at("c");
    // The first mount is the current drive; --drive chooses another.
    RunResult r = run_program({.argv = {dos(), "--mount", a, "--mount", c, "dos_probe", "args", "x y", "z"}, .merge_stderr = false});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "[x y]\n[z]\ncwd " + dir.at("a") + "\n");
    r = run_program({.argv = {dos(), "--mount", c, "--mount=" + a, "--drive", "a:", "DOS_PROBE", "args"}, .merge_stderr = false});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "cwd " + dir.at("a") + "\n");
    r = run_program({.argv = {dos(), "--mount", a, "--mount", c, "--drive=C", "SUB\\DOS_PROBE.EXE", "args", "1"}, .merge_stderr = false});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "[1]\ncwd " + dir.at("c") + "\n");
    r = run_program({.argv = {dos(), "--mount", a, "--", "dos_probe", "args", "--mount"}, .merge_stderr = false});
    EXPECT_EQ(r.out, "[--mount]\ncwd " + dir.at("a") + "\n");
}

// The whole road: a program on a disk changer copies through the command
// interpreter, gets the second disk by Ctrl-F4, and starts a child that reads
// from it.
TEST(DosLauncher, EndToEndWithAChanger) {
    TempDir dir;
    write_file(dir.at("d1/DOS_PROBE.EXE"), "MZ", 0644);
    write_file(dir.at("d1/DATA1.TXT"), "one on disk 1");
    write_file(dir.at("d2/dos_probe.exe"), "MZ", 0644);
    write_file(dir.at("d2/data2.txt"), "two on disk 2");
    make_dirs(dir.at("c/OUT"));
    const RunResult r = run_program({.argv = {dos(), "--mount", "A=" + dir.at("d1") + "," + dir.at("d2"), "--mount",
                                    "C=" + dir.at("c"), "--drive", "A", "dos_probe", "tour"}, .env = {"COMSPEC=/nonexistent", "PATH=C:\\NOWHERE"}, .input = "x\x1b[1;5Sg", .merge_stderr = false});
    EXPECT_EQ(r.status, 7) << r.err;
    EXPECT_EQ(r.out, "        1 file(s) copied\n");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(read_file(dir.at("c/OUT/DATA1.TXT")), "one on disk 1");
    EXPECT_EQ(read_file(dir.at("c/OUT/READ.TXT")), "two on disk 2");
    EXPECT_EQ(list_dir(dir.at("d2")), (std::vector<std::string>{"data2.txt", "dos_probe.exe"}));
}

// A program whose critical-error handler answers "end" ends there, with the
// status for it, after saying so; dos ends with that status.
TEST(DosLauncher, HandlerAnsweringEndEndsTheProgram) {
    TempDir dir;
    write_file(dir.at("c/DOS_PROBE.EXE"), "MZ", 0644);
    make_dirs(dir.at("floppy"));
    const RunResult r = run_program({.argv = {dos(), "--mount", "C=" + dir.at("c"), "--mount", "B=" + dir.at("floppy"), "dos_probe", "end"}, .merge_stderr = false});
    EXPECT_EQ(r.status, 3) << r.err;
    EXPECT_EQ(r.out, "\nDrive B: is not ready; program ended.\n");
    EXPECT_EQ(r.err, "");
}

TEST(DosLauncher, WithoutTheSwapTheSecondDiskIsNotThere) {
    TempDir dir;
    write_file(dir.at("d1/DOS_PROBE.EXE"), "MZ", 0644);
    write_file(dir.at("d1/DATA1.TXT"), "one");
    write_file(dir.at("d2/DATA2.TXT"), "two");
    make_dirs(dir.at("c/OUT"));
    const RunResult r = run_program({.argv = {dos(), "--mount", "A=" + dir.at("d1") + "," + dir.at("d2"), "--mount",
                                    "C=" + dir.at("c"), "--drive", "A", "dos_probe", "tour"}, .input = "g", .merge_stderr = false});
    EXPECT_EQ(r.status, 12);   // the child ran from disk 1 and found no DATA2.TXT
    EXPECT_FALSE(exists(dir.at("c/OUT/READ.TXT")));
}

}  // namespace
}  // namespace zarn::test
