// mkdisks run as a program on small made-up games: the files on each disk,
// the archives and pieces (they decode to the game's files), the floppy
// limit, what it does with an existing OUTDIR, and bad use.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "archive/archive_decoder.h"
#include "tests/support/archive_test_support.h"
#include "tests/support/run_program.h"
#include "tests/support/temp_dir.h"
#include "tests/tools/disks/mkdisks_games.h"
#include "tools/disks/disk_layout.h"
#include "tools/disks/disk_writer.h"
#include "tools/packer/lzari_packer.h"

namespace zarn::test {
namespace {

namespace fs = std::filesystem;
using zarn::DISK_ROOM_BYTES;

// What the decoder makes of a whole archive (length field included).
Bytes expand(const Bytes& archive) {
    // A file that could not be read arrives here as empty bytes, through the callers' value_or, so
    // it is reported as a failure and never handed to the decoder. ADD_FAILURE does not end the
    // test, and the empty result then fails the caller's comparison with the game's file as well.
    if (archive.size() < 4) {
        ADD_FAILURE() << "an archive of " << archive.size() << " bytes has no length field";
        return {};
    }
    // A bad status is recorded without stopping. What was decoded up to then is still returned, so
    // the caller's comparison runs too.
    const Expansion expansion = expand_whole(archive);
    EXPECT_EQ(expansion.status, zarn::ExpandStatus::ok);
    return expansion.output;
}

// Only the permission bits are kept, so the result compares directly with a value such as 0755.
// The structure starts zeroed: for a file that cannot be examined the result is 0, which does not
// match the 0755 the tests expect.
mode_t mode_of(const fs::path& file) {
    struct stat st {};
    stat(file.c_str(), &st);
    return st.st_mode & 0777;
}

// Adds to the shared fixture the one check that most tests here end with, so that the expected
// names stand in a single table.
class Mkdisks : public MkdisksTest {
protected:
    // Disk by disk: the files it holds, and that they fit a floppy.
    static void expect_layout(const fs::path& out) {
        // Whole sets are compared, here and for each disk below, so a stray extra name fails just
        // as a lacking one does.
        EXPECT_EQ(names_in(out), (std::set<std::string>{"disk1", "disk2", "disk3", "disk4"}));
        // The second archive appears under no name of its own: it is cut into _.0XA, _.0XB and
        // _.0XC, one piece on each of the first three disks, while the first and third archives
        // stay whole. A change to the split or to the names must be made here too.
        const std::map<std::string, std::set<std::string>> expected = {
            {"disk1", {"install.exe", "expando.exe", "splice.exe", "_.QX1", "_.0XA"}},
            {"disk2", {"_.0XB"}},
            {"disk3", {"_.0XC"}},
            {"disk4", {"_.QX3"}},
        };
        for (const auto& [disk, files] : expected) {
            EXPECT_EQ(names_in(out / disk), files) << disk;
            uint64_t room = 0;
            // Each file counts with what disk_room says it takes, not with its plain length,
            // because the limit applies to that sum. If a file is absent, file_size throws and the
            // test fails there, after the name check above has already reported the difference.
            for (const std::string& file : files) room += zarn::disk_room(fs::file_size(out / disk / file));
            EXPECT_LE(room, DISK_ROOM_BYTES) << disk;
        }
    }
};

TEST_F(Mkdisks, WritesEachDiskWithArchivesThatDecodeToTheGame) {
    for (const FittingCase& c : FITTING_CASES) {
        SCOPED_TRACE(c.what);
        // The tag keeps the folders of the two kinds of case apart. The check at the end of the
        // test names one small and one big set, so the table has to hold cases of both kinds; two
        // of the same kind would share their folders.
        const std::string tag = c.spans ? "big" : "small";
        const Game game = fitting_game(c);
        const fs::path game_dir = make_game("game-" + tag, game);
        const fs::path programs = make_programs("programs-" + tag, c.programs);
        const fs::path out = scratch_ / ("disks-" + tag);

        const RunResult run = mkdisks({"--programs", programs.string(), game_dir.string(), out.string()});
        // Fatal, because everything below reads the written disks and would only pile up failures
        // that follow from this one.
        ASSERT_EQ(run.status, 0) << run.out;
        expect_layout(out);

        // The programs, byte for byte, still executable.
        const std::pair<const char*, const char*> programs_on_disk[] = {
            {"install", "install.exe"}, {"expando", "expando.exe"}, {"splice", "splice.exe"}};
        for (const auto& [host_name, disk_name] : programs_on_disk) {
            // Comparing inside EXPECT_TRUE keeps a mismatch from printing thousands of bytes; the
            // disk name is the message instead.
            EXPECT_TRUE(read_bytes(out / "disk1" / disk_name) == read_bytes(programs / host_name)) << disk_name;
            EXPECT_EQ(mode_of(out / "disk1" / disk_name), 0755u) << disk_name;
        }

        // The archives and the pieces.
        const Bytes first = read_bytes(out / "disk1" / "_.QX1").value_or(Bytes{});
        const Bytes third = read_bytes(out / "disk4" / "_.QX3").value_or(Bytes{});
        const Bytes pieces[] = {read_bytes(out / "disk1" / "_.0XA").value_or(Bytes{}),
                                read_bytes(out / "disk2" / "_.0XB").value_or(Bytes{}),
                                read_bytes(out / "disk3" / "_.0XC").value_or(Bytes{})};
        Bytes second;
        // Joined in disk order, since the pieces make up the archive only when A, B and C follow
        // each other. Even the small game must put something on each of the three disks, hence the
        // check that no piece is empty.
        for (const Bytes& piece : pieces) {
            EXPECT_FALSE(piece.empty());
            second.insert(second.end(), piece.begin(), piece.end());
        }
        // Packed by the best parse, the default.
        EXPECT_TRUE(first == zarn::pack_archive(game.exe, zarn::PackMode::best));
        // Equality with an archive packed in one go shows that the cut adds nothing to the pieces,
        // no header and no padding, and loses nothing at the joins.
        EXPECT_TRUE(second == zarn::pack_archive(game.dat, zarn::PackMode::best));
        EXPECT_TRUE(third == zarn::pack_archive(game.fsd, zarn::PackMode::best));
        // Decoding is a separate proof: the comparisons above use the packer on both sides, and
        // would also hold if the packer were wrong in the same way twice.
        EXPECT_TRUE(expand(first) == game.exe);
        EXPECT_TRUE(expand(second) == game.dat);
        EXPECT_TRUE(expand(third) == game.fsd);

        // When the second archive spans disks, the first two must be filled to the last byte of
        // room before the third gets the rest. Disk 1 is summed with disk_room over its five
        // files; disk 2 holds nothing but its piece, whose plain size must equal the whole room.
        if (c.spans) {
            uint64_t disk1 = 0;
            for (const std::string file : {"install.exe", "expando.exe", "splice.exe", "_.QX1", "_.0XA"})
                disk1 += zarn::disk_room(fs::file_size(out / "disk1" / file));
            EXPECT_EQ(disk1, DISK_ROOM_BYTES);
            EXPECT_EQ(pieces[1].size(), DISK_ROOM_BYTES);
        }
    }
    // Nothing but what the tests made and the disk sets.
    EXPECT_EQ(names_in(scratch_), (std::set<std::string>{"game-small", "programs-small", "disks-small", "game-big",
                                                         "programs-big", "disks-big"}));
}

// With --fast the archives are the fast parse's; without it, the best
// parse's, which are no larger (and here, where words repeat, smaller).
TEST_F(Mkdisks, FastPacksByTheFastParse) {
    // The three parts are, in order, the exe, the dat and the fsd.
    const Game game = {text(30000, 5), text(50000, 6), text(20000, 7)};
    const fs::path game_dir = make_game("game", game);
    const RunResult fast = mkdisks({"--fast", game_dir.string(), (scratch_ / "fast").string()});
    ASSERT_EQ(fast.status, 0) << fast.out;
    const RunResult best = mkdisks({game_dir.string(), (scratch_ / "best").string()});
    ASSERT_EQ(best.status, 0) << best.out;
    // Just the first and third archives are compared, as each lies whole in one file; the second
    // would have to be joined from its pieces first.
    const std::pair<const char*, const Bytes*> archives[] = {{"disk1/_.QX1", &game.exe}, {"disk4/_.QX3", &game.fsd}};
    for (const auto& [name, data] : archives) {
        SCOPED_TRACE(name);
        const Bytes fast_archive = read_bytes(scratch_ / "fast" / name).value_or(Bytes{});
        const Bytes best_archive = read_bytes(scratch_ / "best" / name).value_or(Bytes{});
        EXPECT_TRUE(fast_archive == zarn::pack_archive(*data, zarn::PackMode::fast));
        EXPECT_TRUE(best_archive == zarn::pack_archive(*data, zarn::PackMode::best));
        // Strictly smaller, so the test would also notice if the option were ignored and both runs
        // packed alike. That needs input on which the two parses differ, which is why the game's
        // parts are text and not noise.
        EXPECT_LT(best_archive.size(), fast_archive.size());
        EXPECT_TRUE(expand(fast_archive) == *data);
        EXPECT_TRUE(expand(best_archive) == *data);
    }
}

// One game that breaks one limit. The description also names the case's folders, so it must be
// unique in the table and usable as a file name.
struct TooBigCase {
    const char* what;
    std::array<size_t, 3> programs;
    bool noisy_dat;
    size_t dat, fsd;
    const char* message;
};

// Each row goes over at a different point. In the first the programs alone come to 1,450,000 +
// 20,000 + 60,000 = 1,530,000 bytes. In the second they take 1,380,000 bytes of disk 1, and
// 3,000,000 bytes of noise, which packing hardly shrinks, do not fit in what the three disks have
// left. In the third the programs are tiny and 1,500,000 bytes of noise must go on one disk.
const TooBigCase TOO_BIG_CASES[] = {
    {"programs fill disk 1", {1'450'000, 20'000, 60'000}, false, 10'000, 10'000, "leave no room for _.0XA"},
    {"second archive beyond disks 1 to 3",
     {1'300'000, 20'000, 60'000},
     true,
     3'000'000,
     10'000,
     "_.QX2 (zarn.dat packed) is"},
    {"third archive beyond a disk", {2000, 1000, 1500}, false, 10'000, 1'500'000, "_.QX3 (zarn.fsd packed) is"},
};

TEST_F(Mkdisks, AGameThatDoesNotFitFailsAndLeavesNothing) {
    for (const TooBigCase& c : TOO_BIG_CASES) {
        SCOPED_TRACE(c.what);
        const Game game{text(3000, 1), c.noisy_dat ? noise(c.dat, 2) : text(c.dat, 2), noise(c.fsd, 3)};
        const fs::path game_dir = make_game(std::string("game-") + c.what, game);
        const fs::path programs = make_programs(std::string("programs-") + c.what, c.programs);
        // Taken once the inputs exist and before the run, so that the comparison at the end shows
        // exactly what the run added, a staging folder beside OUTDIR included.
        const std::set<std::string> before = names_in(scratch_);
        const fs::path out = scratch_ / "disks";

        const RunResult run = mkdisks({"--programs", programs.string(), game_dir.string(), out.string()});
        EXPECT_EQ(run.status, 1) << run.out;
        // Status 1 and this prefix are common to the cases; the message from the table then proves
        // that the intended limit was the one that stopped the run.
        EXPECT_NE(run.out.find("mkdisks: the game does not fit: "), std::string::npos) << run.out;
        EXPECT_NE(run.out.find(c.message), std::string::npos) << run.out;
        EXPECT_FALSE(fs::exists(out));
        EXPECT_EQ(names_in(scratch_), before);
    }
}

// OUTDIR missing, empty or an earlier disk set: written. Anything else:
// refused and left exactly as it was.
TEST_F(Mkdisks, UsesOnlyAMissingEmptyOrEarlierOutputDirectory) {
    const fs::path game_a = make_game("game-a", {text(3000, 1), text(5000, 2), text(700, 3)});
    const fs::path game_b = make_game("game-b", {text(4000, 4), text(6000, 5), text(800, 6)});
    const fs::path programs = make_programs("programs", {2000, 1000, 1500});
    const auto run_into = [&](const fs::path& game, const fs::path& out) {
        return mkdisks({"--programs", programs.string(), game.string(), out.string()});
    };

    {
        SCOPED_TRACE("missing, with a trailing slash");
        // The set must land in "new" itself, with the slash dropped, and not in some folder below
        // it.
        const RunResult run = run_into(game_a, (scratch_ / "new").string() + "/");
        ASSERT_EQ(run.status, 0) << run.out;
        expect_layout(scratch_ / "new");
    }
    {
        SCOPED_TRACE("empty directory");
        fs::create_directory(scratch_ / "empty");
        const RunResult run = run_into(game_a, scratch_ / "empty");
        ASSERT_EQ(run.status, 0) << run.out;
        expect_layout(scratch_ / "empty");
    }
    {
        SCOPED_TRACE("an earlier disk set is replaced");
        // Relies on the first block having left game-a's set in "new"; the order of these blocks
        // matters.
        const RunResult run = run_into(game_b, scratch_ / "new");
        ASSERT_EQ(run.status, 0) << run.out;
        expect_layout(scratch_ / "new");
        // The same arguments to text give the same bytes, so game-b's exe can be made again here.
        // A match proves that the files are the second game's, which the layout check cannot tell,
        // as the names are equal for both games.
        EXPECT_TRUE(read_bytes(scratch_ / "new" / "disk1" / "_.QX1") ==
                    zarn::pack_archive(text(4000, 4), zarn::PackMode::best));
    }
    // Neither the replaced set nor a staging folder may remain beside the new one.
    EXPECT_EQ(names_in(scratch_), (std::set<std::string>{"game-a", "game-b", "programs", "new", "empty"}));

    struct Refused {
        const char* what;
        fs::path out;
        fs::path file;  // a file of the user's that must stay
    };
    fs::create_directory(scratch_ / "mine");
    write_file(scratch_ / "mine" / "notes.txt", text(100, 7));
    // A complete, valid set with a single foreign file added: that one file has to be enough for a
    // refusal, however much of the rest looks like a disk set.
    fs::copy(scratch_ / "new", scratch_ / "set-plus", fs::copy_options::recursive);
    write_file(scratch_ / "set-plus" / "disk2" / "readme.txt", text(100, 8));
    write_file(scratch_ / "plain-file", text(100, 9));
    const Refused refused[] = {
        {"a directory with the user's file", scratch_ / "mine", scratch_ / "mine" / "notes.txt"},
        {"a disk set with a file that belongs on no disk", scratch_ / "set-plus",
         scratch_ / "set-plus" / "disk2" / "readme.txt"},
        {"a regular file", scratch_ / "plain-file", scratch_ / "plain-file"},
    };
    for (const Refused& r : refused) {
        SCOPED_TRACE(r.what);
        const std::set<std::string> before = names_in(scratch_);
        // Read before the run and compared afterwards, so a refusal that still touched the user's
        // file would show.
        const std::optional<Bytes> kept = read_bytes(r.file);
        const RunResult run = run_into(game_a, r.out);
        EXPECT_EQ(run.status, 1) << run.out;
        EXPECT_NE(run.out.find("is neither empty nor an earlier disk set; it is left as it is"), std::string::npos)
            << run.out;
        EXPECT_TRUE(read_bytes(r.file) == kept);
        EXPECT_EQ(names_in(scratch_), before);
    }
    // The disk files around the foreign one must survive as well; a refusal may not clear part of
    // the folder first.
    EXPECT_EQ(names_in(scratch_ / "set-plus" / "disk1"), names_in(scratch_ / "new" / "disk1"));
}

// An OUTDIR below a file: the refusal says which part is no directory.
TEST_F(Mkdisks, AnOutputDirectoryBelowAFileNamesTheFile) {
    const fs::path game = make_game("game", {text(3000, 1), text(5000, 2), text(700, 3)});
    const fs::path programs = make_programs("programs", {2000, 1000, 1500});
    write_file(scratch_ / "afile", text(100, 9));
    const std::string afile = (scratch_ / "afile").string();
    // The messages are compared whole. Both name the file that is in the way, even when the path
    // goes two levels below it, and the second prints OUTDIR without its trailing slash.
    const std::pair<std::string, std::string> cases[] = {
        {afile + "/sub", "mkdisks: cannot create " + afile + "/sub: " + afile + " is not a directory\n"},
        {afile + "/sub/deeper/", "mkdisks: cannot create " + afile + "/sub/deeper: " + afile + " is not a directory\n"},
    };
    for (const auto& [out, says] : cases) {
        const RunResult run = mkdisks({"--programs", programs.string(), game.string(), out});
        EXPECT_EQ(run.status, 1) << out;
        EXPECT_EQ(run.out, says);
        EXPECT_EQ(names_in(scratch_), (std::set<std::string>{"game", "programs", "afile"}));
    }
}

// What interrupted runs left beside OUTDIR goes, when it holds nothing but
// disk files; anything else, or another OUTDIR's, stays.
TEST_F(Mkdisks, ClearsItsOwnStaleStagingFolders) {
    const fs::path game = make_game("game", {text(3000, 1), text(5000, 2), text(700, 3)});
    const fs::path programs = make_programs("programs", {2000, 1000, 1500});
    // Three leftovers that must go: one with a disk file in it, one with just an empty disk
    // folder, and one with nothing at all.
    fs::create_directories(scratch_ / "out.mkdisks-AbC123" / "disk1");
    write_file(scratch_ / "out.mkdisks-AbC123" / "disk1" / "_.QX1", text(10, 1));  // cut short
    fs::create_directories(scratch_ / "out.mkdisks-Zz9999" / "disk3");
    fs::create_directory(scratch_ / "out.mkdisks-000000");
    // From here on come the ones that must stay. This one has a fitting name but holds a file that
    // is no disk file.
    fs::create_directory(scratch_ / "out.mkdisks-keep01");
    write_file(scratch_ / "out.mkdisks-keep01" / "notes.txt", text(10, 2));
    // Seven characters follow the dash where the folders that are cleared have six, so the name
    // alone keeps it, although its content would pass.
    fs::create_directories(scratch_ / "out.mkdisks-longer1" / "disk1");
    fs::create_directories(scratch_ / "other.mkdisks-AbC123" / "disk1");
    // The name fits, but it is a regular file and not a folder.
    write_file(scratch_ / "out.mkdisks-file01", text(10, 3));
    const RunResult run = mkdisks({"--programs", programs.string(), game.string(), (scratch_ / "out").string()});
    ASSERT_EQ(run.status, 0) << run.out;
    expect_layout(scratch_ / "out");
    EXPECT_EQ(names_in(scratch_),
              (std::set<std::string>{"game", "programs", "out", "out.mkdisks-keep01", "out.mkdisks-longer1",
                                     "other.mkdisks-AbC123", "out.mkdisks-file01"}));
    EXPECT_EQ(names_in(scratch_ / "out.mkdisks-keep01"), std::set<std::string>{"notes.txt"});
}

// A signal while the set is written: the program ends by it, as it would
// have, and leaves OUTDIR as it was with nothing beside it. The test stops
// the writing at a chosen file by raising the signal itself.
TEST_F(Mkdisks, ASignalWhileWritingLeavesNothingBehind) {
    static const Bytes bytes = text(5000, 1);
    zarn::DiskSetContents contents;
    // Every file of the set gets the same content, as this test looks at names and never at what
    // the files hold.
    for (zarn::DiskFileContent& content : contents) content = {bytes, 0644};
    fs::create_directories(scratch_ / "earlier");
    // The writer is called directly here, not through the program, so that the test can hook into
    // it between files. This first set is the earlier one that the last two cases try to replace.
    const zarn::SetOutcome first_set = zarn::write_disk_set((scratch_ / "earlier").string(), contents);
    ASSERT_TRUE(first_set.ok()) << first_set.error;
    struct Case {
        int sig;
        int after_files;
        const char* out;  // below scratch_
    };
    // A full set has 5 + 1 + 1 + 1 = 8 files. The cases with 8 therefore raise the signal when
    // every file is written but the set is not yet in place; the others stop partway. Both a new
    // OUTDIR and an existing one are tried.
    const Case cases[] = {
        {SIGINT, 1, "new"}, {SIGTERM, 8, "new"}, {SIGHUP, 4, "new"}, {SIGINT, 3, "earlier"}, {SIGINT, 8, "earlier"},
    };
    const std::set<std::string> before = names_in(scratch_);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.sig) + " after " + std::to_string(c.after_files) + " into " + c.out);
        // The writing goes on in a child process, since the signal is meant to kill it; the
        // callback passed through tells the helper about each file written. What comes back is the
        // child's wait status, or -1 when there was no child to wait for.
        const int status = write_until_signal(c.sig, c.after_files, [&](const zarn::DiskFileWritten& written) {
            zarn::write_disk_set((scratch_ / c.out).string(), contents, written);
        });
        ASSERT_NE(status, -1) << "the child could not be run";
        // Dying by the signal is required: a child that cleaned up and then left with an ordinary
        // exit code would fail here.
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.sig) << status;
        EXPECT_EQ(names_in(scratch_), before);
        expect_layout(scratch_ / "earlier");
    }
}

TEST_F(Mkdisks, BadUseAndMissingInputs) {
    const fs::path game = make_game("game", {text(3000, 1), text(5000, 2), text(700, 3)});
    // This folder and the two faulty program folders below start out complete and then lose one
    // thing, so each refusal can have only that cause.
    const fs::path no_fsd = make_game("no-fsd", {text(3000, 1), text(5000, 2), text(700, 3)});
    fs::remove(no_fsd / "zarn.fsd");
    const fs::path programs = make_programs("programs", {2000, 1000, 1500});
    const fs::path no_splice = make_programs("no-splice", {2000, 1000, 1500});
    fs::remove(no_splice / "splice");
    const fs::path not_executable = make_programs("not-executable", {2000, 1000, 1500});
    // The file is still there and readable; it lacks only the execute bits.
    fs::permissions(not_executable / "install", fs::perms(0644));
    const std::string out = (scratch_ / "out").string();

    struct Case {
        std::vector<std::string> args;
        int status;
        std::string message;
    };
    // Status 2 stands for a command line that is wrong in itself, 1 for a correct one whose inputs
    // cannot be used.
    const Case cases[] = {
        {{}, 2, "give GAMEDIR and OUTDIR"},
        {{game.string()}, 2, "give GAMEDIR and OUTDIR"},
        {{game.string(), out, "extra"}, 2, "give GAMEDIR and OUTDIR"},
        {{"--frobnicate", game.string(), out}, 2, "unrecognized option '--frobnicate'"},
        {{game.string(), out, "--programs"}, 2, "option '--programs' requires an argument"},
        {{"--programs=", game.string(), out}, 2, "--programs needs a directory"},
        {{"--stand-ins", "--programs", programs.string(), game.string(), out},
         2,
         "--programs and --stand-ins exclude each other"},
        {{"--programs", programs.string(), no_fsd.string(), out}, 1, "cannot read " + (no_fsd / "zarn.fsd").string()},
        {{"--programs", no_splice.string(), game.string(), out},
         1,
         (no_splice / "splice").string() + " is not an executable file"},
        {{"--programs", not_executable.string(), game.string(), out},
         1,
         (not_executable / "install").string() + " is not an executable file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        const RunResult run = mkdisks(c.args);
        EXPECT_EQ(run.status, c.status) << run.out;
        EXPECT_NE(run.out.find("mkdisks: " + c.message), std::string::npos) << run.out;
        if (c.status == 2) {
            // The tool's own complaints carry the usage; getopt_long's get a hint to --help.
            const bool from_getopt = c.message.starts_with("unrecognized") || c.message.starts_with("option '");
            EXPECT_NE(run.out.find(from_getopt ? "\nTry 'mkdisks --help' for more information.\n" : "usage: mkdisks"),
                      std::string::npos)
                << run.out;
        }
        // All cases share this path, so it must not exist after any of them; a refusal comes
        // before anything is created.
        EXPECT_FALSE(fs::exists(out));
    }

    const RunResult help = mkdisks({"--help"});
    EXPECT_EQ(help.status, 0);
    // Searching backwards from position 0 can match only at the very start, so this checks that
    // the output begins with the usage line.
    EXPECT_EQ(help.out.rfind("usage: mkdisks [--images] [--fast] [--programs DIR | --stand-ins] GAMEDIR OUTDIR\n", 0),
              0u)
        << help.out;
}

// Without --programs (and with --stand-ins, which asks for the same), disk 1
// holds small DOS executables instead of the host programs: well-formed "MZ"
// files, executable, the same for all three.
TEST_F(Mkdisks, StandInsAreSmallDosExecutables) {
    const fs::path game = make_game("game", {text(3000, 1), text(5000, 2), text(700, 3)});
    const fs::path by_default = scratch_ / "by-default";
    const RunResult run = mkdisks({game.string(), by_default.string()});
    ASSERT_EQ(run.status, 0) << run.out;
    expect_layout(by_default);
    const fs::path with_option = scratch_ / "with-option";
    const RunResult run_with_option = mkdisks({"--stand-ins", game.string(), with_option.string()});
    ASSERT_EQ(run_with_option.status, 0) << run_with_option.out;
    expect_layout(with_option);
    // One file serves as the reference; all three names in both sets are compared with it below.
    const Bytes stub = read_bytes(by_default / "disk1" / "install.exe").value_or(Bytes{});
    // Fatal, because the header fields read below would lie beyond the end of a shorter file.
    ASSERT_GE(stub.size(), 32u);
    EXPECT_LT(stub.size(), 512u);
    EXPECT_EQ(stub[0], 'M');
    EXPECT_EQ(stub[1], 'Z');
    // Header fields are 16 bits with the low byte first: the bytes 0x20 0x01 give 0x20 + 0x100 =
    // 288.
    const auto word = [&](size_t at) { return static_cast<size_t>(stub[at] | stub[at + 1] << 8); };
    // With the size under 512 there is one page, and the last page holds the whole file: for 100
    // bytes this field is 100 and the page count (100 + 511) / 512 = 1.
    EXPECT_EQ(word(2), stub.size() % 512);          // bytes in the last page
    EXPECT_EQ(word(4), (stub.size() + 511) / 512);  // pages
    EXPECT_EQ(word(6), 0u);                         // no relocations
    // The header size is counted in units of 16 bytes, so a value of 2 means that the code starts
    // at byte 32.
    EXPECT_LT(word(8) * 16, stub.size());           // the header ends before the code
    for (const fs::path& out : {by_default, with_option}) {
        for (const char* name : {"install.exe", "expando.exe", "splice.exe"}) {
            EXPECT_TRUE(read_bytes(out / "disk1" / name) == stub) << out << " " << name;
            EXPECT_EQ(mode_of(out / "disk1" / name), 0755u) << out << " " << name;
        }
    }
}

}  // namespace
}  // namespace zarn::test
