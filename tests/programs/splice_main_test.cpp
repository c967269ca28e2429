/*
 * Runs the splice program as a separate process and checks its exit status, its messages and the
 * archive bytes it leaves on disk. The fixture lays out host directories as DOS drives and holds
 * them in a drive table, which is encoded into the environment for every run. A disk change made
 * to that table between runs is therefore what the next process sees. Status 1 stands for a piece
 * or archive that cannot be used, status 2 for a wrong way of calling.
 */
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include "platform/dos/drive_table.h"
#include "tests/support/drive_test_support.h"
#include "tests/support/run_program.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_files.h"

namespace zarn::test {
namespace {

using namespace zarn::host;

// The second archive's pieces on three disks of a changer in A:, joined in
// C:\ZARN as the install script does it.
class SpliceTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The explicit length 12 keeps the zero byte (5 + 1 + 6); built from a plain C string the
        // piece would end after "first". It shows that pieces are joined as binary data.
        write_file(dir.at("d1/_.0XA"), std::string("first\0piece|", 12));
        write_file(dir.at("d2/_.0XB"), "second piece|");
        write_file(dir.at("d3/_.0XC"), "third");
        make_dirs(dir.at("c/ZARN"));
        table = make_table({{'C', {dir.at("c")}}, {'A', {dir.at("d1"), dir.at("d2"), dir.at("d3")}}});
        // Drive 3 is C, so a bare name such as _.QX2 lands in C:\ZARN.
        table.drive(3)->current_dir = "ZARN";
    }
    RunResult splice(const std::vector<std::string>& args) {
        std::vector<std::string> argv{bin_dir() + "/splice"};
        argv.insert(argv.end(), args.begin(), args.end());
        return run_program({.argv = argv,
                            .env = {std::string(DRIVE_TABLE_VARIABLE) + "=" + encode_drive_table(table)},
                            .merge_stderr = false});
    }
    // Stops at the first failing run with that disk still in the drive. After three good runs the
    // third swap brings disk 1 back, which FirstPieceStartsAfresh relies on for PART.A.
    RunResult splice_all() {
        RunResult last;
        for (const char* piece : {"A:_.0XA", "A:_.0XB", "A:_.0XC"}) {
            last = splice({"_.QX2", piece});
            if (last.status != 0) return last;
            swap_disk(table, 1);
        }
        return last;
    }

    TempDir dir;
    DriveTable table;
};

TEST_F(SpliceTest, ThreeRunsJoinThePiecesInOrder) {
    const RunResult r = splice_all();
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out + r.err, "");
    // 12 + 13 + 5 bytes, with nothing added between the pieces.
    EXPECT_EQ(read_file(dir.at("c/ZARN/_.QX2")), std::string("first\0piece|second piece|third", 30));
}

TEST_F(SpliceTest, FirstPieceStartsAfresh) {
    // The lower-case host name must be matched by _.QX2: a second file would show in the listing,
    // and appending would keep the old text in front.
    write_file(dir.at("c/ZARN/_.qx2"), "left by an interrupted install");
    EXPECT_EQ(splice_all().status, 0);
    EXPECT_EQ(list_dir(dir.at("c/ZARN")), (std::vector<std::string>{"_.qx2"}));
    EXPECT_EQ(read_file(dir.at("c/ZARN/_.qx2")), std::string("first\0piece|second piece|third", 30));
    // A piece named in lower case is a first piece too.
    write_file(dir.at("d1/part.a"), "again");
    EXPECT_EQ(splice({"_.QX2", "A:PART.A"}).status, 0);
    EXPECT_EQ(read_file(dir.at("c/ZARN/_.qx2")), "again");
}

TEST_F(SpliceTest, MissingPieceIsReportedAndTheArchiveKept) {
    ASSERT_EQ(splice({"_.QX2", "A:_.0XA"}).status, 0);
    // In turn: a name that is only on disk 2, a drive that is not mounted, a directory, and a path
    // that goes through a file.
    for (const char* piece : {"A:_.0XB", "B:_.0XB", "A:\\", "A:_.0XA\\X"}) {
        const RunResult r = splice({"_.QX2", piece});  // disk 1 is still in the drive
        EXPECT_EQ(r.status, 1) << piece;
        EXPECT_EQ(r.err, std::string("splice: piece not found - ") + piece + "\n");
        EXPECT_EQ(read_file(dir.at("c/ZARN/_.QX2")), std::string("first\0piece|", 12)) << piece;
    }
    // A missing first piece does not wipe the archive either.
    EXPECT_EQ(splice({"_.QX2", "C:_.0XA"}).status, 1);
    // A first piece replaces the archive, so the piece has to be found before the old content is
    // dropped.
    EXPECT_EQ(read_file(dir.at("c/ZARN/_.QX2")), std::string("first\0piece|", 12));
}

TEST_F(SpliceTest, ThePieceCannotBeTheArchive) {
    write_file(dir.at("c/ZARN/_.0XB"), "self");
    // One file under two spellings, so comparing the arguments as text would not catch it.
    const RunResult r = splice({"_.0XB", "C:\\ZARN\\_.0XB"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err, "");
    EXPECT_EQ(read_file(dir.at("c/ZARN/_.0XB")), "self");
}

// A FIFO as the piece or as the archive is refused at once with the usual
// message, never waited on, and left in place; so is a socket.
TEST_F(SpliceTest, NonFilesAsPieceOrArchiveAreRefusedWithoutWaiting) {
    // Opening a FIFO normally blocks until the other end is opened, so a plain open here would
    // hang the test.
    ASSERT_EQ(mkfifo(dir.at("d1/_.0XB").c_str(), 0600), 0);
    ASSERT_EQ(mkfifo(dir.at("c/ZARN/_.QX2").c_str(), 0600), 0);
    const int listening = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string socket_path = dir.at("c/ZARN/SOCK.QX");
    // Strictly less leaves room for the terminating zero, which comes from the zeroed address
    // because copy() adds none.
    ASSERT_LT(socket_path.size(), sizeof address.sun_path);
    socket_path.copy(address.sun_path, socket_path.size());
    ASSERT_EQ(bind(listening, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    struct Case {
        std::vector<std::string> args;
        std::string message;
    };
    // The archive FIFO is tried with a first piece and with a later one, covering both starting
    // afresh and appending.
    const Case cases[] = {
        {{"OUT.QX", "A:_.0XB"}, "splice: piece not found - A:_.0XB\n"},
        {{"OUT.QX", "C:\\ZARN\\SOCK.QX"}, "splice: piece not found - C:\\ZARN\\SOCK.QX\n"},
        {{"_.QX2", "A:_.0XA"}, "splice: cannot write archive - _.QX2\n"},
        {{"_.QX2", "A:_.0XC"}, "splice: cannot write archive - _.QX2\n"},
        {{"SOCK.QX", "A:_.0XA"}, "splice: cannot write archive - SOCK.QX\n"},
    };
    // Disk 1 stays in the drive throughout, so the later piece must exist there for the archive to
    // be the only obstacle.
    write_file(dir.at("d1/_.0XC"), "third");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[0] + " " + c.args[1]);
        const RunResult r = splice(c.args);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, c.message);
        // OUT.QX is absent: a refused piece leaves no empty archive behind.
        EXPECT_EQ(list_dir(dir.at("c/ZARN")), (std::vector<std::string>{"SOCK.QX", "_.QX2"}));
    }
    close(listening);
    struct stat st {};
    EXPECT_TRUE(lstat(dir.at("c/ZARN/_.QX2").c_str(), &st) == 0 && S_ISFIFO(st.st_mode));
    EXPECT_TRUE(lstat(dir.at("d1/_.0XB").c_str(), &st) == 0 && S_ISFIFO(st.st_mode));
}

TEST_F(SpliceTest, ArchiveThatCannotBeWritten) {
    const RunResult r = splice({"C:\\NODIR\\_.QX2", "A:_.0XA"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "splice: cannot write archive - C:\\NODIR\\_.QX2\n");
}

TEST_F(SpliceTest, BadUse) {
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{}, {"_.QX2"}, {"_.QX2", "A:_.0XA", "extra"}}) {
        const RunResult r = splice(args);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.err, "usage: splice ARCHIVE PIECE\n");
    }
    EXPECT_FALSE(exists(dir.at("c/ZARN/_.QX2")));
}

TEST(SpliceOutsideDos, SaysHowToStartIt) {
    const RunResult r = run_program({.argv = {bin_dir() + "/splice", "_.QX2", "A:_.0XA"},
                                     .env = {std::string(DRIVE_TABLE_VARIABLE) + "="},
                                     .merge_stderr = false});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "splice: start it through dos: dos --mount A=DIR splice ARCHIVE PIECE\n");
}

}  // namespace
}  // namespace zarn::test
