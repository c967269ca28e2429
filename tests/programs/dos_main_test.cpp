#include <gtest/gtest.h>
#include <sys/resource.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <sstream>

#include "platform/terminal/key_script.h"
#include "tests/support/drive_test_support.h"
#include "tests/support/fat_images.h"
#include "tests/support/run_program.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_files.h"

extern char** environ;

namespace zarn::test {
namespace {

using namespace zarn::host;

std::string dos() { return bin_dir() + "/dos"; }

// dos run with these arguments, its standard error apart.
RunResult run_dos(const std::vector<std::string>& args) {
    std::vector<std::string> argv{dos()};
    argv.insert(argv.end(), args.begin(), args.end());
    return run_program({.argv = argv, .merge_stderr = false});
}

TEST(DosLauncher, BadUseIsOneLineAndStatusTwo) {
    TempDir dir;
    make_dirs(dir.at("d"));
    write_file(dir.at("f"), "a file");
    const std::string d = dir.at("d");
    make_dirs(dir.at("with,comma"));
    write_file(dir.at("bad_keys"), "xc\nZARN{Enter\n");
    std::string thousand_and_one = d;
    for (int disk = 1; disk < 1001; ++disk) thousand_and_one += "," + d;
    struct Case {
        std::vector<std::string> args;
        const char* says;
    };
    const Case cases[] = {
        {{}, "no drive mounted"},
        {{"--mount", "A=" + dir.at("nope"), "X"}, "no such directory or image: "},
        {{"--mount", "A=" + dir.at("f"), "X"}, "f: neither an archive nor a floppy image (text)"},
        {{"--mount", "A=" + d, "--mount", "a=" + d, "X"}, "drive A: is mounted twice"},
        {{"--mount", "A=" + d, "--mount", "C=" + d, "X"}, "drives A: and C: share a directory"},
        {{"--mount", "A=" + dir.path(), "--mount", "C=" + d, "X"}, "lies inside"},
        {{"--mount", "A=" + dir.at("with,comma"), "X"}, "write a comma in a name as ,,"},
        {{"--mount", "A=" + thousand_and_one, "X"}, "a drive holds at most 1000"},
        {{"--mount", "1=" + d, "X"}, "bad mount"},
        {{"--mount", "A" + d, "X"}, "bad mount"},
        {{"--mount", "A=" + d}, "no program given"},
        {{"--mount", "A=" + d, "--drive", "C", "X"}, "drive C: is not mounted"},
        {{"--mount", "A=" + d, "--drive", "CC", "X"}, "bad drive letter"},
        {{"--mount=", "X"}, "bad mount"},
        {{"--mount", "A=" + d, "NOPE"}, "program not found: NOPE"},
        {{"--mount", "A=" + d, dos()}, "program not found: "},  // host paths are no DOS names
        // Keys are read before anything else is looked at.
        {{"--keys", "x{Nope}", "--mount", "A=" + d, "NOPE"}, "--keys: unknown key {Nope} at character 2"},
        {{"--keys-file", dir.at("bad_keys"), "--mount", "A=" + d, "X"},
         "--keys-file: '{' with no '}' (a brace is written {{) at character 8"},
        {{"--keys-file", dir.at("nope"), "--mount", "A=" + d, "X"}, "cannot read "},
        {{"--keys", "a", "--keys-file", dir.at("f"), "--mount", "A=" + d, "X"}, "give --keys or --keys-file once"},
        {{"--screen-log", dir.at("log"), "--mount", "A=" + d, "X"}, "--screen-log needs --headless"},
        // --program takes a DOS name and an executable host file, each name once.
        {{"--program", "PROBE", "--mount", "A=" + d, "X"}, "--program PROBE: give NAME=HOSTPATH"},
        {{"--program", "PROBE.EXE=" + dos(), "--mount", "A=" + d, "X"}, "is no DOS program name"},
        {{"--program", "PROBE=" + dir.at("f"), "--mount", "A=" + d, "X"}, "f: not an executable file"},
        {{"--program", "PROBE=" + dir.at("nope"), "--mount", "A=" + d, "X"}, "nope: No such file or directory"},
        {{"--program", "PROBE=" + dos(), "--program", "probe=" + dos(), "--mount", "A=" + d, "X"},
         "--program probe is given twice"},
    };
    for (const Case& c : cases) {
        const RunResult r = run_dos(c.args);
        const std::string joined = ::testing::PrintToString(c.args);
        EXPECT_EQ(r.status, 2) << joined;
        EXPECT_EQ(r.out, "") << joined;
        EXPECT_TRUE(r.err.starts_with("dos: ")) << joined << ": " << r.err;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << joined << ": " << r.err;
        EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << joined << ": " << r.err;
        // The line's own words fit in 79 columns: without the paths in the
        // test's directory and the other names given here, which are the
        // user's.
        std::string words = r.err.substr(0, r.err.size() - 1);
        for (size_t at; (at = words.find(dir.path())) != std::string::npos;)
            words.erase(at, words.find_first_of(" :')", at) - at);
        for (const std::string& given : {dos(), std::string("PROBE.EXE"), std::string("NOPE")})
            for (size_t at; (at = words.find(given)) != std::string::npos;) words.erase(at, given.size());
        EXPECT_LE(words.size(), 79u) << r.err;
    }
}

// A disk file that does not mount says what it is, in one line of at most
// 79 columns (for a short name): an archive, by its signature or else its
// name, cut short or damaged; something else, by its content (which wins
// over an archive's name); an image, by its name or its start, with the
// FAT reader's reason.
TEST(DosLauncher, DamagedOrFakeDisksSayWhatTheyAre) {
    TempDir dir;
    std::string text;
    for (int n = 0; n < 2000; ++n) text += "line " + std::to_string(n) + " of the read-me\n";
    const std::vector<ArchiveFile> files = {{"SETUP.EXE", text}, {"README.TXT", "read me"}};
    ASSERT_TRUE(write_archive(dir.at("whole.zip"), "zip", "", "", files));
    ASSERT_TRUE(write_archive(dir.at("whole.7z"), "7zip", "", "", files));
    ASSERT_TRUE(write_archive(dir.at("whole.tar.gz"), "ustar", "gzip", "", files));
    const std::vector<uint8_t> noise = pattern(5000, 4);
    ASSERT_NE(noise[0], 0xEB);  // no boot sector's jump by chance
    ASSERT_TRUE(
        write_archive(dir.at("disk1.gz"), "raw", "gzip", "", {{"disk1.img", std::string(noise.begin(), noise.end())}}));
    const auto first_half = [&](const std::string& name) {
        const std::vector<uint8_t> whole = *read_bytes(dir.at(name));
        return std::vector<uint8_t>(whole.begin(), whole.begin() + static_cast<long>(whole.size() / 2));
    };
    const auto after = [&](std::string_view start) {
        std::vector<uint8_t> bytes(start.begin(), start.end());
        bytes.insert(bytes.end(), noise.begin(), noise.end());
        return bytes;
    };
    struct Case {
        std::string name;
        std::vector<uint8_t> bytes;
        std::string line;  // after "dos: "
    };
    const Case cases[] = {
        {"cut.zip", first_half("whole.zip"),
         "cut.zip: damaged or truncated archive (zip): directory missing: cut short?"},
        {"cut.7z", first_half("whole.7z"), "cut.7z: damaged or truncated archive (7z): header missing: cut short?"},
        {"cut.tgz", first_half("whole.tar.gz"), "cut.tgz: damaged or truncated archive (gzip): truncated gzip input"},
        {"noise.rar", noise, "noise.rar: damaged or truncated archive (rar): Unrecognized archive format"},
        {"notes.rar", {text.begin(), text.end()}, "notes.rar: neither an archive nor a floppy image (text)"},
        {"empty.zip", {}, "empty.zip: neither an archive nor a floppy image (empty)"},
        {"disks.7z", after("\x89PNG\r\n\x1a\n"), "disks.7z: neither an archive nor a floppy image (PNG image)"},
        {"GAME.EXE", after("MZ"), "GAME.EXE: neither an archive nor a floppy image (DOS or Windows program)"},
        {"disk1.gz", *read_bytes(dir.at("disk1.gz")),
         "disk1.gz: neither an archive nor a floppy image (gzip, no archive inside)"},
        {"noise", noise, "noise: neither an archive nor a floppy image"},
        {"noise.img", noise, "noise.img: not a FAT12 or FAT16 volume (no DOS boot sector)"},
        {"jump", after("\xeb\x3c\x90"), "jump: not a FAT12 or FAT16 volume (no DOS boot sector)"},
    };
    for (const Case& c : cases) {
        write_file(dir.at(c.name), c.bytes);
        const RunResult r = run_program(
            {.argv = {dos(), "--mount", "A=" + c.name, "command"}, .cwd = dir.path(), .merge_stderr = false});
        EXPECT_EQ(r.status, 2) << c.name;
        EXPECT_EQ(r.out, "") << c.name;
        EXPECT_EQ(r.err, "dos: " + c.line + "\n");
        EXPECT_LE(r.err.size(), 80u) << r.err;
    }
}

// A member whose name cannot be read in dos's locale (a 7-Zip name, or a
// zip name marked UTF-8, that is not ASCII, in the C locale) is left out
// with one line naming it, its control characters shown; the rest of the
// archive mounts and copies.
TEST(DosLauncher, MembersWithNamesThatCannotBeReadAreLeftOut) {
    TempDir dir;
    make_dirs(dir.at("c"));
    const std::vector<ArchiveFile> files = {
        {"L\u00e9ame.txt", "l\u00e9ame"}, {"SETUP.EXE", "setup"}, {"\u00d1o\x1b[2J.txt", "no"}, {"GAME.DAT", "game"}};
    for (const std::string format : {"7zip", "zip"}) {
        SCOPED_TRACE(format);
        const std::string archive = "set." + format;
        ASSERT_TRUE(write_archive(dir.at(archive), format, "", "", files));
        const RunResult r = run_program({.argv = {dos(), "--mount", "A=" + archive, "--mount", "C=c", "--drive", "C",
                                                  "command", "/c", "copy", "A:GAME.DAT", "C:GAME.DAT"},
                                         .env = {"LC_ALL=C"},
                                         .cwd = dir.path(),
                                         .merge_stderr = false});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, "        1 file(s) copied\n");
        EXPECT_EQ(r.err, "dos: " + archive +
                             ": member L\u00e9ame.txt left out: its name cannot be read in this locale\n" +
                             "dos: " + archive +
                             ": member \u00d1o\\x1b[2J.txt left out: its name cannot be read in this locale\n");
        EXPECT_EQ(read_file(dir.at("c/GAME.DAT")), "game");
        std::filesystem::remove(dir.at("c/GAME.DAT"));
    }
}

// A program whose environment, drive table included, is more than the host
// passes: dos says so, with the size. dos itself gets an environment just
// small enough to start; the table of a changer of 1000 disks, each named
// by its whole path (but given by a short one), tips the program's over.
TEST(DosLauncher, SaysWhenTheEnvironmentIsTooBig) {
    TempDir dir;
    put_probe(dir.at("d/DOS_PROBE.EXE"));
    std::string mount = "A=d";
    for (int disk = 1; disk < 1000; ++disk) mount += ",d";
    // What Linux allows for arguments and environment together.
    rlimit stack{};
    ASSERT_EQ(getrlimit(RLIMIT_STACK, &stack), 0);
    size_t limit = 6 * 1024 * 1024;
    if (stack.rlim_cur != RLIM_INFINITY) limit = std::min<size_t>(limit, stack.rlim_cur / 4);
    limit = std::max<size_t>(limit, 128 * 1024);
    const std::vector<std::string> argv = {dos(), probe_option(), "--mount", mount, "DOS_PROBE"};
    size_t used = dos().size() + 1;
    for (const std::string& arg : argv) used += arg.size() + 1 + sizeof(char*);
    for (char** e = environ; *e != nullptr; ++e) used += std::strlen(*e) + 1 + sizeof(char*);
    const size_t table = 1000 * (dir.at("d").size() + 5);
    ASSERT_GT(limit, used + table);
    // Fill to half the table below the limit.
    std::vector<std::string> env;
    size_t fill = limit - used - table / 2;
    for (int n = 0; fill > 1000; ++n) {
        const std::string name = "ZARN_FILL" + std::to_string(n) + "=";
        const size_t size = std::min<size_t>(fill - 100, 100000);
        env.push_back(name + std::string(size, 'x'));
        fill -= name.size() + size + 1 + sizeof(char*);
    }
    const RunResult r = run_program({.argv = argv, .env = env, .cwd = dir.path(), .merge_stderr = false});
    EXPECT_EQ(r.status, 2) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_TRUE(r.err.starts_with("dos: cannot start A:\\DOS_PROBE.EXE: the environment is too big (")) << r.err;
    EXPECT_TRUE(r.err.ends_with(" bytes)\n")) << r.err;
}

// Options getopt_long cannot take: its own message under the name dos (not
// the path dos was started by), then a hint to --help; status 2.
TEST(DosLauncher, OptionErrorsSayWhatAndPointToHelp) {
    TempDir dir;
    make_dirs(dir.at("d"));
    const std::string a = "A=" + dir.at("d");
    struct Case {
        std::vector<std::string> args;
        std::string says;
    };
    const Case cases[] = {
        {{"--mount", a, "--bogus", "X"}, "dos: unrecognized option '--bogus'"},
        {{"-x", "--mount", a, "X"}, "dos: invalid option -- 'x'"},
        {{"--mount"}, "dos: option '--mount' requires an argument"},
        {{"--mount", a, "--drive"}, "dos: option '--drive' requires an argument"},
        {{"--mount", a, "--path"}, "dos: option '--path' requires an argument"},
        {{"--mount", a, "--version=1", "X"}, "dos: option '--version' doesn't allow an argument"},
    };
    for (const Case& c : cases) {
        const RunResult r = run_dos(c.args);
        const std::string joined = ::testing::PrintToString(c.args);
        EXPECT_EQ(r.status, 2) << joined;
        EXPECT_EQ(r.out, "") << joined;
        EXPECT_EQ(r.err, c.says + "\nTry 'dos --help' for more information.\n") << joined;
    }
}

TEST(DosLauncher, HelpAndVersion) {
    for (const char* help : {"--help", "-h", "--hel"}) {
        const RunResult r = run_program({.argv = {dos(), help}, .merge_stderr = false});
        EXPECT_EQ(r.status, 0) << help;
        EXPECT_TRUE(
            r.out.starts_with("usage: dos --mount A=DISK[,DISK...] [--mount X=DISK]... [--disk X=DISK]... [--drive X] "
                              "[--path DOSPATH] [--program NAME=HOSTPATH]... [--auto-swap] [--code-page-437] [--keys "
                              "KEYS | --keys-file FILE] "
                              "[--headless [--screen-log FILE]] PROGRAM [ARG...]\n"))
            << help << ": " << r.out;
        EXPECT_NE(r.out.find("--code-page-437"), r.out.rfind("--code-page-437")) << "the option is explained";
        EXPECT_NE(r.out.find("image file or block device"), std::string::npos) << "a DISK may be an image";
        EXPECT_NE(r.out.find("Ctrl-F4 or Ctrl-\\ puts the"), std::string::npos) << "both swap keys are named";
        for (const char* option :
             {"--program NAME=HOSTPATH ", "--keys KEYS ", "--keys-file FILE ", "--headless ", "--screen-log FILE "})
            EXPECT_NE(r.out.find(std::string("\n  ") + option), std::string::npos) << option << " is explained";
        // Every key a script may name, the function keys as {F1}..{F12}.
        EXPECT_NE(r.out.find("{F1}..{F12}"), std::string::npos);
        for (const KeyName& key : key_names()) {
            const std::string name(key.name);
            if (name.size() > 1 && name[0] == 'F' && std::isdigit(static_cast<unsigned char>(name[1]))) continue;
            EXPECT_NE(r.out.find("{" + name + "}"), std::string::npos) << name;
        }
        EXPECT_EQ(r.err, "") << help;
    }
}

TEST(DosLauncher, StartsTheProgramOnTheChosenDriveWithItsStatus) {
    TempDir dir;
    put_probe(dir.at("a/DOS_PROBE.EXE"));
    put_probe(dir.at("c/sub/DOS_PROBE.EXE"));
    const std::string a = "A=" + dir.at("a");
    const std::string c = "C=" + dir.at("c");
    // The first mount is the current drive; --drive chooses another.
    RunResult r =
        run_program({.argv = {dos(), probe_option(), "--mount", a, "--mount", c, "dos_probe", "args", "x y", "z"},
                     .merge_stderr = false});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "[x y]\n[z]\ncwd " + dir.at("a") + "\n");
    r = run_program(
        {.argv = {dos(), probe_option(), "--mount", c, "--mount=" + a, "--drive", "a:", "DOS_PROBE", "args"},
         .merge_stderr = false});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "cwd " + dir.at("a") + "\n");
    r = run_program(
        {.argv = {dos(), probe_option(), "--mount", a, "--mount", c, "--drive=C", "SUB\\DOS_PROBE.EXE", "args", "1"},
         .merge_stderr = false});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "[1]\ncwd " + dir.at("c") + "\n");
    r = run_program(
        {.argv = {dos(), probe_option(), "--mount", a, "--", "dos_probe", "args", "--mount"}, .merge_stderr = false});
    EXPECT_EQ(r.out, "[--mount]\ncwd " + dir.at("a") + "\n");
}

// The whole road: a program on a disk changer copies through the command
// interpreter, gets the second disk by Ctrl-F4, and starts a child that reads
// from it.
TEST(DosLauncher, EndToEndWithAChanger) {
    TempDir dir;
    put_probe(dir.at("d1/DOS_PROBE.EXE"));
    write_file(dir.at("d1/DATA1.TXT"), "one on disk 1");
    put_probe(dir.at("d2/dos_probe.exe"));
    write_file(dir.at("d2/data2.txt"), "two on disk 2");
    make_dirs(dir.at("c/OUT"));
    const RunResult r =
        run_program({.argv = {dos(), probe_option(), "--mount", "A=" + dir.at("d1") + "," + dir.at("d2"), "--mount",
                              "C=" + dir.at("c"), "--drive", "A", "dos_probe", "tour"},
                     .env = {"COMSPEC=/nonexistent", "PATH=C:\\NOWHERE"},
                     .input = "x\x1b[1;5Sg",
                     .merge_stderr = false});
    EXPECT_EQ(r.status, 7) << r.err;
    EXPECT_EQ(r.out, "        1 file(s) copied\n");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(read_file(dir.at("c/OUT/DATA1.TXT")), "one on disk 1");
    EXPECT_EQ(read_file(dir.at("c/OUT/READ.TXT")), "two on disk 2");
    EXPECT_EQ(list_dir(dir.at("d2")), (std::vector<std::string>{"data2.txt", "dos_probe.exe"}));
}

// Keys typed ahead go one per key read to whichever program reads next, the
// program's own child included, as from one keyboard buffer; {Swap} puts
// the changer's next disk in as Ctrl-F4 does. Keys beyond them come from
// the input.
TEST(DosLauncher, TypedKeysComeFirstAndAreSharedWithChildPrograms) {
    TempDir dir;
    put_probe(dir.at("c/DOS_PROBE.EXE"));
    const RunResult r = run_program(
        {.argv = {dos(), probe_option(), "--keys", "a{F9}", "--mount", "C=" + dir.at("c"), "dos_probe", "keys"},
         .input = "b",
         .merge_stderr = false});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "97\n0 67\n98\n");
    EXPECT_EQ(r.err, "");

    put_probe(dir.at("d1/DOS_PROBE.EXE"));
    write_file(dir.at("d1/DATA1.TXT"), "one on disk 1");
    put_probe(dir.at("d2/DOS_PROBE.EXE"));
    write_file(dir.at("d2/DATA2.TXT"), "two on disk 2");
    make_dirs(dir.at("c/OUT"));
    const RunResult tour = run_program(
        {.argv = {dos(), probe_option(), "--keys", "x{Swap}g", "--mount", "A=" + dir.at("d1") + "," + dir.at("d2"),
                  "--mount", "C=" + dir.at("c"), "--drive", "A", "dos_probe", "tour"},
         .env = {"COMSPEC=/nonexistent", "PATH=C:\\NOWHERE"},
         .merge_stderr = false});
    EXPECT_EQ(tour.status, 7) << tour.err;
    EXPECT_EQ(read_file(dir.at("c/OUT/READ.TXT")), "two on disk 2");
}

// Headless, no key comes from the input: a key wait with none left gets
// Ctrl-C, and dos says so in one line; a typed Ctrl-C ends the program
// the same way, but the keys did not run out.
TEST(DosLauncher, HeadlessKeysRunningOutEndTheProgramAsCtrlC) {
    TempDir dir;
    put_probe(dir.at("c/DOS_PROBE.EXE"));
    const std::vector<std::string> mount = {"--mount", "C=" + dir.at("c"), "dos_probe", "keys"};
    const auto headless = [&](std::vector<std::string> args) {
        std::vector<std::string> argv = {dos(), probe_option(), "--headless"};
        argv.insert(argv.end(), args.begin(), args.end());
        argv.insert(argv.end(), mount.begin(), mount.end());
        return run_program({.argv = argv, .input = "zz", .merge_stderr = false});
    };
    const char* const RAN_OUT = "dos: the keys ran out: dos_probe got Ctrl-C at a key wait\n";
    const RunResult two = headless({"--keys", "ab"});
    EXPECT_EQ(two.status, 130);
    EXPECT_EQ(two.out, "97\n98\n");
    EXPECT_EQ(two.err, RAN_OUT);
    const RunResult none = headless({});
    EXPECT_EQ(none.status, 130);
    EXPECT_EQ(none.out, "");
    EXPECT_EQ(none.err, RAN_OUT);
    const RunResult interrupted = headless({"--keys", "{Ctrl-C}"});
    EXPECT_EQ(interrupted.status, 130);
    EXPECT_EQ(interrupted.err, "");
    const RunResult enough = headless({"--keys", "abc"});
    EXPECT_EQ(enough.status, 0) << enough.err;
    EXPECT_EQ(enough.out, "97\n98\n99\n");
    EXPECT_EQ(enough.err, "");
}

// A program whose critical-error handler answers "end" ends there, with the
// status for it, after saying so; dos ends with that status.
TEST(DosLauncher, HandlerAnsweringEndEndsTheProgram) {
    TempDir dir;
    put_probe(dir.at("c/DOS_PROBE.EXE"));
    make_dirs(dir.at("floppy"));
    const RunResult r = run_program({.argv = {dos(), probe_option(), "--mount", "C=" + dir.at("c"), "--mount",
                                              "B=" + dir.at("floppy"), "dos_probe", "end"},
                                     .merge_stderr = false});
    EXPECT_EQ(r.status, 3) << r.err;
    EXPECT_EQ(r.out, "\nDrive B: is not ready; program ended.\n");
    EXPECT_EQ(r.err, "");
}

TEST(DosLauncher, WithoutTheSwapTheSecondDiskIsNotThere) {
    TempDir dir;
    put_probe(dir.at("d1/DOS_PROBE.EXE"));
    write_file(dir.at("d1/DATA1.TXT"), "one");
    write_file(dir.at("d2/DATA2.TXT"), "two");
    make_dirs(dir.at("c/OUT"));
    const RunResult r =
        run_program({.argv = {dos(), probe_option(), "--mount", "A=" + dir.at("d1") + "," + dir.at("d2"), "--mount",
                              "C=" + dir.at("c"), "--drive", "A", "dos_probe", "tour"},
                     .input = "g",
                     .merge_stderr = false});
    EXPECT_EQ(r.status, 12);  // the child ran from disk 1 and found no DATA2.TXT
    EXPECT_FALSE(exists(dir.at("c/OUT/READ.TXT")));
}

// Names found on no drive that are this system's own programs run those,
// as an emulator's built-in commands; a program of that name on the drive
// (here a script the host could run) runs as the same program, never as
// itself.
TEST(DosLauncher, RunsItsOwnProgramsForNamesFoundNowhere) {
    struct Case {
        std::vector<std::string> command;
        bool own_splice_on_c;
        int status;
        std::string out;
        const char* copied;  // the file below c/ that must hold "text", or ""
    };
    const Case cases[] = {
        {{"command", "/c", "copy", "A.TXT", "B.TXT"}, false, 0, "        1 file(s) copied\n", "B.TXT"},
        {{"COMMAND.COM", "/c", "copy A.TXT C.TXT"}, false, 0, "        1 file(s) copied\n", "C.TXT"},
        {{"Splice.Exe", "D.TXT", "A.TXT"}, false, 0, "", "D.TXT"},
        {{"splice", "D.TXT", "A.TXT"}, true, 0, "", "D.TXT"},
    };
    for (const Case& c : cases) {
        TempDir dir;
        write_file(dir.at("c/A.TXT"), "text");
        if (c.own_splice_on_c)
            write_file(dir.at("c/SPLICE.COM"), "#!/bin/sh\necho \"the drive's own\" > " + dir.at("ran") + "\n", 0755);
        std::vector<std::string> argv{dos(), "--mount", "C=" + dir.at("c"), "--drive", "C"};
        argv.insert(argv.end(), c.command.begin(), c.command.end());
        const std::string joined = ::testing::PrintToString(c.command);
        const RunResult r = run_program({.argv = argv, .env = {"COMSPEC="}, .merge_stderr = false});
        EXPECT_EQ(r.status, c.status) << joined << ": " << r.err;
        EXPECT_EQ(r.out, c.out) << joined;
        EXPECT_EQ(r.err, "") << joined;
        if (*c.copied) {
            EXPECT_EQ(read_file(dir.at(std::string("c/") + c.copied)), "text") << joined;
        } else {
            EXPECT_FALSE(exists(dir.at("c/D.TXT"))) << joined;
        }
        EXPECT_FALSE(exists(dir.at("ran"))) << joined;
    }
}

// Inside dos, PATH is the DOS path that --path gives (none by default) for
// dos's own search and for the programs it starts; the host's PATH is never
// searched as DOS directories. --code-page-437 asks the screen for raw code
// page 437 bytes through ZARN_CODE_PAGE.
TEST(DosLauncher, DosPathAndTheEnvironmentOfThePrograms) {
    TempDir dir;
    put_probe(dir.at("c/TOOLS/dos_probe.exe"));
    put_probe(dir.at("c/DOS_PROBE.EXE"));
    make_dirs(dir.at("d"));
    const std::string c = "C=" + dir.at("c");
    const std::string d = "D=" + dir.at("d");
    const std::string probe_env = "dos_probe env PATH ZARN_CODE_PAGE COMSPEC";
    struct Case {
        std::vector<std::string> args;  // after dos
        int status;
        std::string out;
        std::string err;
    };
    const std::string comspec = "COMSPEC=" + bin_dir() + "/command\n";
    const std::string probe = probe_option();
    const Case cases[] = {
        // The host's PATH names C:\TOOLS; dos does not look there (and
        // without --program the probe's name is no program at all).
        {{"--mount", d, "--mount", c, "--drive", "D", "dos_probe", "args"},
         2,
         "",
         "dos: program not found: dos_probe\n"},
        {{probe, "--mount", d, "--mount", c, "--drive", "D", "--path", "C:\\TOOLS", "dos_probe", "args"},
         0,
         "cwd " + dir.at("d") + "\n",
         ""},
        {{probe, "--mount", c, "dos_probe", "env", "PATH", "ZARN_CODE_PAGE", "COMSPEC"},
         0,
         "PATH=\nZARN_CODE_PAGE unset\n" + comspec,
         ""},
        {{probe, "--mount", c, "--path=C:\\TOOLS;D:\\", "--code-page-437", "dos_probe", "env", "PATH", "ZARN_CODE_PAGE",
          "COMSPEC"},
         0,
         "PATH=C:\\TOOLS;D:\\\nZARN_CODE_PAGE=437\n" + comspec,
         ""},
        // The interpreter dos starts searches the same DOS path.
        {{probe, "--mount", d, "--mount", c, "--path", "C:\\TOOLS", "command", "/c", probe_env},
         0,
         "PATH=C:\\TOOLS\nZARN_CODE_PAGE unset\n" + comspec,
         ""},
        {{probe, "--mount", d, "--mount", c, "command", "/c", probe_env}, 1, "Bad command or file name\n", ""},
    };
    for (const Case& k : cases) {
        std::vector<std::string> argv{dos()};
        argv.insert(argv.end(), k.args.begin(), k.args.end());
        const std::string joined = ::testing::PrintToString(k.args);
        const RunResult r = run_program({.argv = argv,
                                         .env = {"PATH=C:\\TOOLS", "ZARN_CODE_PAGE=", "COMSPEC=/nonexistent"},
                                         .merge_stderr = false});
        EXPECT_EQ(r.status, k.status) << joined;
        EXPECT_EQ(r.out, k.out) << joined;
        EXPECT_EQ(r.err, k.err) << joined;
    }
}

// What command and splice say when started outside dos is a command line
// that works: run as written, with DIR and the placeholders filled in.
TEST(DosLauncher, TheHintsOfCommandAndSpliceWorkAsWritten) {
    struct Case {
        const char* program;
        std::vector<std::pair<std::string, std::vector<std::string>>> fill;  // placeholder -> words
        std::string out;
        const char* result;  // the file below the drive that must hold "piece"
    };
    const Case cases[] = {
        {"command", {{"LINE", {"copy", "P.0XA", "COPY.BIN"}}}, "        1 file(s) copied\n", "COPY.BIN"},
        {"splice", {{"ARCHIVE", {"_.QX2"}}, {"PIECE", {"P.0XA"}}}, "", "_.QX2"},
    };
    for (const Case& c : cases) {
        TempDir dir;
        write_file(dir.at("a/P.0XA"), "piece");
        const RunResult outside =
            run_program({.argv = {bin_dir() + "/" + c.program, "/c", "x"}, .merge_stderr = false});
        EXPECT_EQ(outside.status, 2) << c.program;
        const std::string lead = std::string(c.program) + ": start it through dos: ";
        ASSERT_TRUE(outside.err.starts_with(lead)) << outside.err;
        ASSERT_TRUE(outside.err.ends_with("\n")) << outside.err;
        std::vector<std::string> words;
        std::istringstream hint(outside.err.substr(lead.size()));
        for (std::string word; hint >> word;) {
            if (word == "dos") word = dos();
            if (word == "A=DIR") word = "A=" + dir.at("a");
            bool filled = false;
            for (const auto& [placeholder, with] : c.fill) {
                if (word != placeholder) continue;
                words.insert(words.end(), with.begin(), with.end());
                filled = true;
            }
            if (!filled) words.push_back(word);
        }
        ASSERT_EQ(words.at(0), dos()) << outside.err;
        const RunResult r = run_program({.argv = words, .env = {"COMSPEC="}, .merge_stderr = false});
        EXPECT_EQ(r.status, 0) << ::testing::PrintToString(words) << ": " << r.err;
        EXPECT_EQ(r.out, c.out) << c.program;
        EXPECT_EQ(read_file(dir.at(std::string("a/") + c.result)), "piece") << c.program;
    }
}

}  // namespace
}  // namespace zarn::test
