/*
 * Drives HostDos through its DOS-style calls against temporary host directories and a FakeConsole,
 * which supplies keys and records output, flushes and started programs. Most tests build a drive
 * table, make calls, then compare results with the host files or the recorded runs. The critical
 * error handler and the end function are plain functions, so their scripts live in namespace
 * variables that a test must set before the call that uses them. Child programs are not really
 * started: the tests decode the drive table and environment recorded for each run.
 */
#include "platform/dos/host_dos.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "tests/fakes/fake_console.h"
#include "tests/support/drive_test_support.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_files.h"

namespace zarn::test {
namespace {

using namespace zarn::host;

std::string host_cwd() { return std::filesystem::current_path().string(); }

// Listing the directory opens a descriptor that is itself counted, so the number is one too high.
// That cancels out when two counts are compared, which is the only use made of it.
size_t open_fd_count() {
    size_t count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) ++count;
    return count;
}

// Drive A: a changer of two disks; drive C: a hard disk. C is current.
class HostDosTest : public ::testing::Test {
protected:
    // Host names are in mixed case on purpose, such as readme.txt under GAMES, because DOS names
    // must match them whatever the case. COMSPEC and PATH are removed so that the machine running
    // the tests cannot decide which command interpreter is found.
    void SetUp() override {
        write_file(dir.at("d1/SETUP.DAT"), "disk one");
        write_file(dir.at("d2/_.0XB"), "disk two");
        write_file(dir.at("c/GAMES/readme.txt"), "readme");
        make_dirs(dir.at("e"));
        make_dirs(dir.at("bin"));
        saved_cwd = host_cwd();
        // The null check comes before the copy because a std::string cannot be built from a null
        // pointer. The flag also keeps an unset PATH apart from an empty one.
        had_path = std::getenv("PATH") != nullptr;
        if (had_path) saved_path = std::getenv("PATH");
        unsetenv("COMSPEC");
        unsetenv("PATH");
    }
    void TearDown() override {
        std::filesystem::current_path(saved_cwd);
        if (had_path) setenv("PATH", saved_path.c_str(), 1);
        unsetenv("COMSPEC");
    }
    // The table is returned by value, so a test with two HostDos objects gives each one its own.
    DriveTable table() {
        DriveTable t = make_table({{'C', {dir.at("c")}}, {'A', {dir.at("d1"), dir.at("d2")}}, {'E', {dir.at("e")}}});
        return t;
    }

    TempDir dir;
    FakeConsole console;
    std::string saved_cwd;
    std::string saved_path;
    bool had_path = false;
};

TEST_F(HostDosTest, DrivesHaveTheirOwnCurrentDirectories) {
    HostDos dos(table(), console);
    EXPECT_EQ(dos.get_current_drive(), 3);
    // The stored directory takes the form GAMES although it was asked for in lower case.
    EXPECT_EQ(dos.change_directory("games"), 0);
    EXPECT_EQ(dos.table().drive(3)->current_dir, "GAMES");
    EXPECT_EQ(dos.change_directory("E:\\"), 0);
    EXPECT_EQ(dos.get_current_drive(), 3);  // never the current drive
    dos.set_current_drive(5);
    EXPECT_EQ(dos.get_current_drive(), 5);
    dos.set_current_drive(2);  // not mounted: nothing happens
    dos.set_current_drive(0);
    dos.set_current_drive(30);
    EXPECT_EQ(dos.get_current_drive(), 5);
    dos.set_current_drive(3);
    EXPECT_EQ(dos.table().drive(3)->current_dir, "GAMES");  // kept while away

    int16_t handle = 0;
    // The bare name is resolved against the current drive and that drive's directory, C:\GAMES,
    // and matches the host's readme.txt.
    ASSERT_EQ(dos.open_for_reading("README.TXT", handle), 0);
    EXPECT_EQ(dos.close_handle(handle), 0);
    // GAMES is one level deep, so the two further steps up have nowhere to go. They stay at the
    // root and are no error.
    EXPECT_EQ(dos.change_directory("..\\..\\.."), 0);
    EXPECT_EQ(dos.table().drive(3)->current_dir, "");

    // In order: a missing name, a file, an unmounted drive with a path and one without, an empty
    // string, and a drive that is not a letter. The check after the loop shows that a failed
    // change leaves the current directory as it was.
    for (const char* bad : {"NOPE", "C:\\GAMES\\README.TXT", "B:\\", "Q:", "", "1:\\"})
        EXPECT_EQ(dos.change_directory(bad), -1) << bad;
    EXPECT_EQ(dos.table().drive(3)->current_dir, "");
}

TEST_F(HostDosTest, MakeAndDeleteReportZeroOrMinusOne) {
    HostDos dos(table(), console);
    EXPECT_EQ(dos.make_directory("C:\\ZARN"), 0);
    EXPECT_TRUE(std::filesystem::is_directory(dir.at("c/ZARN")));
    EXPECT_EQ(dos.make_directory("zarn"), -1);  // exists, whatever the case
    EXPECT_EQ(dos.make_directory("C:\\NOPE\\DEEPER"), -1);
    EXPECT_EQ(dos.make_directory("B:\\X"), -1);
    ASSERT_EQ(dos.change_directory("ZARN"), 0);
    // The name is longer than DOS's eight and three characters and has spaces, yet it reaches the
    // host unchanged.
    EXPECT_EQ(dos.make_directory("Long Directory Name"), 0);
    EXPECT_TRUE(std::filesystem::is_directory(dir.at("c/ZARN/Long Directory Name")));

    write_file(dir.at("c/ZARN/_.QX1"), "q");
    EXPECT_EQ(dos.delete_file("_.qx1"), 0);
    EXPECT_FALSE(exists(dir.at("c/ZARN/_.QX1")));
    // The first delete removed the host file, so the same name now fails.
    EXPECT_EQ(dos.delete_file("_.QX1"), -1);
    EXPECT_EQ(dos.delete_file("LONG DIRECTORY NAME"), -1);  // not a file
    EXPECT_TRUE(std::filesystem::is_directory(dir.at("c/ZARN/Long Directory Name")));
}

TEST_F(HostDosTest, OpenForReadingGivesDosErrorCodes) {
    // Mode 0 takes away read permission, which leads to the access denied case below unless the
    // tests run as root.
    write_file(dir.at("c/secret"), "s", 0);
    HostDos dos(table(), console);
    struct Case {
        const char* path;
        int16_t code;
    };
    const bool root = geteuid() == 0;  // root reads files without permission
    const Case cases[] = {
        {"A:SETUP.DAT", 0},
        {"a:\\setup.dat", 0},
        {"A:_.0XB", DOS_FILE_NOT_FOUND},  // on the other disk
        {"C:\\NODIR\\X", DOS_PATH_NOT_FOUND},
        {"C:\\GAMES\\README.TXT\\X", DOS_PATH_NOT_FOUND},
        {"C:\\GAMES", DOS_ACCESS_DENIED},  // a directory
        {"B:X", DOS_INVALID_DRIVE},
        {"1:X", DOS_INVALID_DRIVE},     // no drive letter: no drive, before a bad name
        {"A:B:C", DOS_PATH_NOT_FOUND},  // a bad name on a drive that is there
        {"C:\\SECRET", root ? int16_t{0} : DOS_ACCESS_DENIED},
    };
    for (const Case& c : cases) {
        // The handle starts at -1 so that a successful open has to store a real one to pass the
        // range check.
        int16_t handle = -1;
        EXPECT_EQ(dos.open_for_reading(c.path, handle), c.code) << c.path;
        if (c.code == 0) {
            EXPECT_GE(handle, FIRST_FILE_HANDLE) << c.path;
            EXPECT_EQ(dos.close_handle(handle), 0);
            // A closed handle is no longer valid, so a second close is an error and not a silent
            // success.
            EXPECT_EQ(dos.close_handle(handle), DOS_INVALID_HANDLE);
        }
    }
    EXPECT_EQ(dos.close_handle(0), DOS_INVALID_HANDLE);
    EXPECT_EQ(dos.close_handle(-3), DOS_INVALID_HANDLE);

    // The handles are host files, held open until closed.
    const size_t fds_before = open_fd_count();
    std::vector<int16_t> handles;
    int16_t handle = 0;
    while (dos.open_for_reading("A:SETUP.DAT", handle) == 0) handles.push_back(handle);
    EXPECT_EQ(handles.size(), static_cast<size_t>(FILE_HANDLE_COUNT));
    // One host descriptor for each handle, no more: an open that kept an extra one for a directory
    // would show up here.
    EXPECT_EQ(open_fd_count(), fds_before + FILE_HANDLE_COUNT);
    // With the table full, the error must be the one for too many files, although the file itself
    // is there.
    EXPECT_EQ(dos.open_for_reading("A:SETUP.DAT", handle), DOS_TOO_MANY_OPEN_FILES);
    for (const int16_t h : handles) EXPECT_EQ(dos.close_handle(h), 0);
    EXPECT_EQ(open_fd_count(), fds_before);
}

TEST_F(HostDosTest, ExtendedKeysComeAsZeroThenTheScanCode) {
    // Five keys take seven reads. The extended keys 0x48 and 0x3B each give 0 first, and the scan
    // code waits for the next read_key call; 'y', 13 and 27 take one read each.
    console.keys = {'y', console_extended_key(0x48), 13, console_extended_key(0x3B), 27};
    HostDos dos(table(), console);
    std::vector<int16_t> got;
    for (int i = 0; i < 7; ++i) got.push_back(dos.read_key());
    EXPECT_EQ(got, (std::vector<int16_t>{'y', 0, 0x48, 13, 0, 0x3B, 27}));
}

TEST_F(HostDosTest, SwapKeyChangesTheDiskAndKeepsWaiting) {
    setenv("COMSPEC", "/opt/dos/command", 1);
    // The first read takes the swap key and returns 'n'. The second takes two swaps and returns
    // 13. The swap key itself is not returned to the program.
    console.keys = {KEY_SWAP_DISK, 'n', KEY_SWAP_DISK, KEY_SWAP_DISK, 13};
    HostDos dos(table(), console);
    ASSERT_EQ(dos.change_directory("A:\\"), 0);
    int16_t handle = 0;
    // The file is on the second disk, so it cannot be found until read_key has handled the swap.
    EXPECT_EQ(dos.open_for_reading("A:_.0XB", handle), DOS_FILE_NOT_FOUND);
    EXPECT_EQ(dos.read_key(), 'n');
    EXPECT_EQ(console.disks_shown, (std::vector<std::string>{"A 2/2 d2"}));
    ASSERT_EQ(dos.open_for_reading("A:_.0XB", handle), 0);
    EXPECT_EQ(dos.close_handle(handle), 0);
    EXPECT_EQ(dos.run_command("x"), 0);  // children see disk 2
    ASSERT_EQ(console.runs.size(), 1u);
    const std::optional<DriveTable> seen = decode_drive_table(console.runs[0].drive_table);
    ASSERT_TRUE(seen);
    // disk_in_drive counts from 0, while the text on the console counts from 1: index 1 is shown
    // as 2/2.
    EXPECT_EQ(seen->drive(1)->disk_in_drive, 1);

    EXPECT_EQ(dos.read_key(), 13);  // two swaps: round to disk 2 again
    EXPECT_EQ(console.disks_shown, (std::vector<std::string>{"A 2/2 d2", "A 1/2 d1", "A 2/2 d2"}));
    EXPECT_EQ(dos.table().drive(1)->disk_in_drive, 1);
}

TEST_F(HostDosTest, SwapKeyWithoutAChangerIsIgnored) {
    console.keys = {KEY_SWAP_DISK, 'x'};
    // With a single disk there is nothing to change to. The key is still swallowed, so the program
    // sees 'x' and no disk is announced.
    HostDos dos(make_table({{'C', {dir.at("c")}}}), console);
    EXPECT_EQ(dos.read_key(), 'x');
    EXPECT_TRUE(console.disks_shown.empty());
}

TEST_F(HostDosTest, PauseFlushesTheScreenFirst) {
    HostDos dos(table(), console);
    dos.pause_ms(1);
    EXPECT_EQ(console.flushes, 1);
    dos.console_print("text\n");
    EXPECT_EQ(console.printed, "text\n");
}

// The handler is a plain function: its script lives here.
std::vector<int> handler_answers;
// One entry for each time the handler was called, holding its device error word. The number of
// entries therefore shows how often HostDos asked.
std::vector<uint16_t> handler_words;
std::string restore_on_call;  // when set, the first call puts this directory back from "NAME.away"

// Answers are used up from the front, but the last one stays and repeats. {CRITICAL_RETRY,
// CRITICAL_FAIL} gives retry once and then fail, while {CRITICAL_RETRY} alone gives retry without
// end. An empty script answers fail.
int scripted_handler(uint16_t device_error, uint16_t error_code, const void*) {
    handler_words.push_back(device_error);
    EXPECT_EQ(error_code, 2);
    if (!restore_on_call.empty()) {
        rename((restore_on_call + ".away").c_str(), restore_on_call.c_str());
        // Cleared so that the directory is put back once; later calls find nothing to rename.
        restore_on_call.clear();
    }
    const int answer = handler_answers.empty() ? CRITICAL_FAIL : handler_answers.front();
    if (handler_answers.size() > 1) handler_answers.erase(handler_answers.begin());
    return answer;
}

TEST_F(HostDosTest, UnreachableDriveAsksTheCriticalErrorHandler) {
    struct Case {
        const char* name;
        std::vector<int> answers;
        bool comes_back;  // the disk is back when the handler is first asked
        size_t expected_calls;
        bool succeeds;
    };
    // A handler that answers retry without end is asked CRITICAL_RETRIES + 1 times, and then the
    // call fails instead of hanging. When the disk is back after the first question, the call
    // succeeds even on ignore, so the drive has to be looked at again after that answer too.
    const Case cases[] = {
        {"ignore", {CRITICAL_IGNORE}, false, 1, false},
        {"fail", {CRITICAL_FAIL}, false, 1, false},
        {"retry for ever", {CRITICAL_RETRY}, false, CRITICAL_RETRIES + 1, false},
        {"retry, then fail", {CRITICAL_RETRY, CRITICAL_FAIL}, false, 2, false},
        {"retry after the disk is back", {CRITICAL_RETRY}, true, 1, true},
        {"ignore after the disk is back", {CRITICAL_IGNORE}, true, 1, true},
    };
    for (const Case& c : cases) {
        TempDir disk;
        const std::string root = disk.at("floppy");
        make_dirs(root);
        // The drive is set up while its directory exists and loses it afterwards, as when a disk
        // is taken out of a running system.
        HostDos dos(make_table({{'C', {dir.at("c")}}, {'B', {root}}}), console);
        dos.set_critical_error_handler(scripted_handler);
        // The disk taken out of the drive: its directory moved away (and
        // put back by the handler when it comes back).
        ASSERT_EQ(rename(root.c_str(), (root + ".away").c_str()), 0);
        handler_answers = c.answers;
        handler_words.clear();
        restore_on_call = c.comes_back ? root : "";
        EXPECT_EQ(dos.make_directory("B:\\GAME") == 0, c.succeeds) << c.name;
        EXPECT_EQ(handler_words.size(), c.expected_calls) << c.name;
        // This must stop the test when the handler was not called, since the next lines read the
        // first entry.
        ASSERT_FALSE(handler_words.empty());
        EXPECT_EQ(handler_words[0] & 0xFF, 1) << c.name;         // drive B, counted from 0
        EXPECT_EQ(handler_words[0] & 0x0100, 0x0100) << c.name;  // a write
    }
}

TEST_F(HostDosTest, EveryDriveCallMeetsTheHandler) {
    const std::string root = dir.at("floppy");
    make_dirs(root);
    // The space query would succeed, so a failing get_disk_free can only come from the missing
    // directory.
    HostDos dos(make_table({{'C', {dir.at("c")}}, {'B', {root}}}), console, [](int, HostSpace& space) {
        space = {1u << 30, 1u << 30};
        return true;
    });
    dos.set_critical_error_handler(scripted_handler);
    ASSERT_EQ(rmdir(root.c_str()), 0);
    handler_answers = {CRITICAL_FAIL};
    handler_words.clear();
    int16_t handle = 0;
    disk_free_info info{};
    EXPECT_NE(dos.get_disk_free(2, info), 0);
    EXPECT_EQ(dos.change_directory("B:\\"), -1);
    EXPECT_EQ(dos.delete_file("B:X"), -1);
    EXPECT_EQ(dos.open_for_reading("B:X", handle), DOS_DRIVE_NOT_READY);
    // One question for each of the four calls above: a fail answer ends the call without asking
    // again.
    EXPECT_EQ(handler_words.size(), 4u);
    EXPECT_EQ(handler_words[0] & 0x0100, 0);  // reads
    // No handler: the call simply fails.
    HostDos bare(make_table({{'C', {dir.at("c")}}, {'B', {dir.at("e")}}}), console);
    ASSERT_EQ(rmdir(dir.at("e").c_str()), 0);
    EXPECT_EQ(bare.open_for_reading("B:X", handle), DOS_DRIVE_NOT_READY);
}

// The end function's script: what it was called with, and the console's
// flushes then.
std::vector<int> end_statuses;
int flushes_at_end = -1;
const FakeConsole* console_at_end = nullptr;

// Reads the console through console_at_end, which a test must set before an end can happen. The
// flush count is taken at this moment so that it can be compared with the final one.
void recording_end(int status) {
    end_statuses.push_back(status);
    flushes_at_end = console_at_end->flushes;
}

TEST_F(HostDosTest, HandlerAnsweringEndEndsTheProgram) {
    const std::string root = dir.at("floppy");
    make_dirs(root);
    HostDos dos(make_table({{'C', {dir.at("c")}}, {'B', {root}}}), console);
    dos.set_critical_error_handler(scripted_handler);
    ASSERT_EQ(rmdir(root.c_str()), 0);
    handler_answers = {CRITICAL_END};
    handler_words.clear();

    // Without an end function "end" is taken as "fail".
    EXPECT_EQ(dos.make_directory("B:\\X"), -1);
    EXPECT_EQ(handler_words.size(), 1u);
    EXPECT_EQ(console.printed, "");

    end_statuses.clear();
    console_at_end = &console;
    // From here the same answer does end it: the single CRITICAL_END stays in the script, so the
    // second make_directory gets it as well.
    dos.set_program_end(recording_end);
    EXPECT_EQ(dos.make_directory("B:\\X"), -1);  // only a test's end function comes back
    EXPECT_EQ(end_statuses, (std::vector<int>{CRITICAL_END_STATUS}));
    EXPECT_EQ(handler_words.size(), 2u);  // asked once, not again after "end"
    EXPECT_EQ(console.printed, "\nDrive B: is not ready; program ended.\n");
    // Equal counts mean that no flush came after the end function was called. A real one would not
    // return, so a later flush would be too late for the message.
    EXPECT_EQ(flushes_at_end, console.flushes);  // the message was flushed before the end
    EXPECT_GE(flushes_at_end, 1);
}

TEST_F(HostDosTest, RunCommandStartsComspecWithSlashC) {
    setenv("COMSPEC", "/opt/dos/command", 1);
    // The status of the program comes back as the result of run_command.
    console.program_status = 4;
    HostDos dos(table(), console);
    ASSERT_EQ(dos.change_directory("GAMES"), 0);
    EXPECT_EQ(dos.run_command("copy A:splice.exe"), 4);
    ASSERT_EQ(console.runs.size(), 1u);
    const ProgramRun& run = console.runs[0];
    EXPECT_EQ(run.host_path, "/opt/dos/command");
    // The command line stays one argument with its space inside; splitting it is left to the
    // interpreter.
    EXPECT_EQ(run.argv, (std::vector<std::string>{"/opt/dos/command", "/c", "copy A:splice.exe"}));
    EXPECT_EQ(run.cwd, dir.at("c/GAMES"));  // the child works in the current directory
    const std::optional<DriveTable> seen = decode_drive_table(run.drive_table);
    ASSERT_TRUE(seen);
    EXPECT_EQ(seen->current_drive, 3);
    EXPECT_EQ(seen->drive(3)->current_dir, "GAMES");
    EXPECT_GE(console.flushes, 1);
}

TEST_F(HostDosTest, RunCommandWithoutComspecLooksForCommandCom) {
    write_file(dir.at("bin/command"), "#!/bin/true\n", 0755);
    HostDos dos(table(), console, query_host_free_space, StandInPrograms{dir.at("bin")});
    EXPECT_EQ(dos.run_command("subst A: /d"), -1);  // none anywhere
    EXPECT_TRUE(console.runs.empty());
    write_file(dir.at("c/bin/command.com"), "#!/bin/true\n", 0755);
    // PATH holds DOS paths, and it is set after HostDos was built, so the search has to read it
    // when the command is run.
    setenv("PATH", "C:\\BIN", 1);
    EXPECT_EQ(dos.run_command("subst A: /d"), 0);
    ASSERT_EQ(console.runs.size(), 1u);
    EXPECT_EQ(console.runs[0].host_path, dir.at("bin/command"));  // the drive's file only names it
    EXPECT_EQ(console.runs[0].argv, (std::vector<std::string>{"COMMAND.COM", "/c", "subst A: /d"}));
}

// Whatever a program on a drive is, what runs is its stand-in: this
// system's program of its name, or the user's; a host executable of any
// other name is refused.
TEST_F(HostDosTest, StartProgramRunsWhatTheSearchFinds) {
    write_file(dir.at("c/GAMES/expando.exe"), "MZ\x90", 0644);  // a DOS executable
    write_file(dir.at("bin/expando"), "#!/bin/true\n", 0755);
    write_file(dir.at("c/GAMES/HOSTPROG.COM"), "#!/bin/true\n", 0755);  // the host could run it
    write_file(dir.at("c/GAMES/PROBE.COM"), "#!/bin/true\n", 0755);
    write_file(dir.at("c/GAMES/SETUP.BAT"), "REM\n");
    write_file(dir.at("c/GAMES/OLD.EXE"), "MZ", 0644);  // nothing stands in for it
    setenv("COMSPEC", "/opt/dos/command", 1);
    console.program_status = 9;
    HostDos dos(table(), console, query_host_free_space, StandInPrograms{dir.at("bin"), {{"PROBE", "/opt/probe"}}});
    ASSERT_EQ(dos.change_directory("GAMES"), 0);
    dos.set_current_drive(1);  // the program searched on the current drive: A has none of them
    const std::string_view args[] = {"_.QX1", "zarn.exe", "TOKEN"};
    EXPECT_EQ(dos.start_program("expando", args), -1);
    dos.set_current_drive(3);
    EXPECT_EQ(dos.start_program("expando", args), 9);
    EXPECT_EQ(dos.start_program("HostProg", {}), -1);
    EXPECT_EQ(dos.start_program("probe", std::span(args).first(1)), 9);
    EXPECT_EQ(dos.start_program("setup", std::span(args).first(1)), 9);
    EXPECT_EQ(dos.start_program("old", {}), -1);
    // Three of the six calls were refused and left no run behind, so the indexes below follow the
    // three that returned 9.
    ASSERT_EQ(console.runs.size(), 3u);
    EXPECT_EQ(console.runs[0].host_path, dir.at("bin/expando"));
    EXPECT_EQ(console.runs[0].argv, (std::vector<std::string>{"expando", "_.QX1", "zarn.exe", "TOKEN"}));
    EXPECT_EQ(console.runs[0].cwd, dir.at("c/GAMES"));
    EXPECT_EQ(console.runs[1].host_path, "/opt/probe");
    EXPECT_EQ(console.runs[1].argv, (std::vector<std::string>{"probe", "_.QX1"}));
    EXPECT_EQ(console.runs[2].host_path, "/opt/dos/command");
    // A batch file goes to the interpreter: its full DOS path and its arguments are joined into
    // one string after /c.
    EXPECT_EQ(console.runs[2].argv, (std::vector<std::string>{"/opt/dos/command", "/c", "C:\\GAMES\\SETUP.BAT _.QX1"}));
}

TEST_F(HostDosTest, ChildSeesTheStateAsItIsWhenStarted) {
    setenv("COMSPEC", "/opt/dos/command", 1);
    setenv(DRIVE_TABLE_VARIABLE, "left by whoever started this", 1);
    console.keys = {KEY_SWAP_DISK, 'k'};
    HostDos dos(table(), console);
    // This run comes before the swap and the change of drive, so its table must still show drive 3
    // and the first disk.
    EXPECT_EQ(dos.run_command("one"), 0);
    EXPECT_EQ(dos.read_key(), 'k');
    dos.set_current_drive(1);
    EXPECT_EQ(dos.run_command("two"), 0);
    ASSERT_EQ(console.runs.size(), 2u);
    const std::optional<DriveTable> first = decode_drive_table(console.runs[0].drive_table);
    const std::optional<DriveTable> second = decode_drive_table(console.runs[1].drive_table);
    ASSERT_TRUE(first);
    ASSERT_TRUE(second);
    EXPECT_EQ(first->current_drive, 3);
    EXPECT_EQ(first->drive(1)->disk_in_drive, 0);
    EXPECT_EQ(second->current_drive, 1);
    EXPECT_EQ(second->drive(1)->disk_in_drive, 1);
    // The working directory follows the disk now in the changer, so it is d2 and not d1.
    EXPECT_EQ(console.runs[1].cwd, dir.at("d2"));

    // The rest of this process's environment goes along, the table once;
    // this process's own variable stays as it was.
    for (const ProgramRun& run : console.runs) {
        ASSERT_TRUE(run.environment_given);
        EXPECT_EQ(std::count(run.environment.begin(), run.environment.end(), "COMSPEC=/opt/dos/command"), 1);
        // An inherited table has to be replaced. If the new one were merely added, the variable
        // would be counted twice, and which one a child reads would be uncertain.
        EXPECT_EQ(std::count_if(run.environment.begin(), run.environment.end(),
                                [](const std::string& e) { return e.starts_with("ZARN_DRIVES="); }),
                  1);
    }
    EXPECT_STREQ(std::getenv(DRIVE_TABLE_VARIABLE), "left by whoever started this");
    // The fixture does not clear this variable, so the test does it for those that follow.
    unsetenv(DRIVE_TABLE_VARIABLE);
}

// A child gets this program's stand-ins, and only those, whatever this
// process's environment says; with none, it gets no such variable.
TEST_F(HostDosTest, ChildGetsTheStandInsOfThisProgram) {
    setenv("COMSPEC", "/opt/dos/command", 1);
    setenv(USER_PROGRAMS_VARIABLE, "EVIL=9:/bin/true", 1);
    // The path has a space and a semicolon in it to show that such characters survive being
    // encoded and decoded.
    const std::vector<UserProgram> user = {{"PROBE", "/opt/a b;c"}};
    HostDos with(table(), console, query_host_free_space, StandInPrograms{dir.at("bin"), user});
    HostDos without(table(), console, query_host_free_space, StandInPrograms{dir.at("bin")});
    EXPECT_EQ(with.run_command("one"), 0);
    EXPECT_EQ(without.run_command("two"), 0);
    // The runs already hold the environments they were given, so the variable can go now. Doing it
    // before the first ASSERT keeps a failure from leaving it set for later tests.
    unsetenv(USER_PROGRAMS_VARIABLE);
    ASSERT_EQ(console.runs.size(), 2u);
    // Collects every matching entry, so a size of one shows that the inherited value was replaced
    // and not kept beside the new one.
    const auto given = [](const ProgramRun& run) {
        std::vector<std::string> values;
        for (const std::string& e : run.environment)
            if (e.starts_with("ZARN_PROGRAMS=")) values.push_back(e.substr(e.find('=') + 1));
        return values;
    };
    const std::vector<std::string> first = given(console.runs[0]);
    ASSERT_EQ(first.size(), 1u);
    const std::optional<std::vector<UserProgram>> decoded = decode_user_programs(first[0]);
    ASSERT_TRUE(decoded);
    ASSERT_EQ(decoded->size(), 1u);
    EXPECT_EQ((*decoded)[0].name, "PROBE");
    EXPECT_EQ((*decoded)[0].host_path, "/opt/a b;c");
    // With no user programs the inherited value must be taken out, not passed on.
    EXPECT_TRUE(given(console.runs[1]).empty());
}

}  // namespace
}  // namespace zarn::test
