/*
 * Runs the install script against FakeDos and compares the exact order of its DOS calls, its
 * console text, its status and where the target drive ends up. Most tests go through the fixture's
 * install(), which puts all the files in the source drive and queues one key for each disk prompt;
 * the disk-swapping tests script their own disks and keys. Expected records are joined from a
 * directory part, which differs by path, and copy_and_expand, which is the same for every
 * successful run. Hooks on FakeDos look at the screen or the disk just before a call acts.
 */
#include "install/install_script.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "config/access_token.h"
#include "screen/cell_screen.h"
#include "screen/screen_kit.h"
#include "tests/fakes/fake_dos.h"
#include "tests/fakes/screen_rows.h"
#include "tests/install/install_run.h"

namespace zarn::test {
namespace {

using Calls = std::vector<std::string>;

// Joins expected records in call order; `a` is a copy, so the left operand stays unchanged and
// sums can be chained.
Calls operator+(Calls a, const Calls& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// FakeDos counts drives from 1 for A, so 'C' gives 3.
int16_t drive_of(char letter) { return static_cast<int16_t>(drive_number(letter)); }

// Each test gets a new screen and FakeDos, but the cases inside one test share them, so the table
// tests replace `dos` themselves.
class InstallScript : public ::testing::Test {
protected:
    InstallScript() {
        screen.set_video_mode(3);
        draw_backdrop(screen);  // the colours the flow leaves: 15 on 1
    }
    // Runs the script from `source`, which is current and holds every disk.
    int install(char source, char target, std::string_view typed, std::string_view composed) {
        // Set through the field rather than set_current_drive, so the record begins with the
        // script's own calls.
        dos.current_drive = drive_of(source);
        test::insert_all_install_disks(dos, drive_of(source));
        // Exactly enough when each disk is found at once: a fourth read_key would throw, and a key
        // left over shows in keys_left().
        dos.push_keys("   ");  // one key at each disk prompt
        return run_install_script(screen, dos, source, target, typed, composed);
    }
    CellScreen screen;
    test::FakeDos dos;
};

// The script goes to the target's root, enters the typed path one component at a time, then
// changes to the composed path as a whole before it copies anything.
TEST_F(InstallScript, WholeSequenceForEachKindOfTypedPath) {
    struct Case {
        const char* name;
        char source, target;
        std::string_view typed, composed;
        std::vector<std::string_view> existing;  // directories on the target drive
        // A component that exists costs one call, a missing one three: a failed change, a make and
        // a second change. With GAMES present, GAMES\ZARN2 gives 1 + 3 = 4.
        Calls directory_calls;                   // between "\" and the composed path
        std::string_view target_dir;             // current on the target at the end
    };
    const Case cases[] = {
        {"empty path: the root of D", 'A', 'D', "", "D:", {}, {}, ""},
        {"one component",
         'B',
         'C',
         "ZARN",
         "C:\\ZARN",
         {},
         {"change_directory ZARN", "make_directory ZARN", "change_directory ZARN"},
         "ZARN"},
        {"several, trailing backslash",
         'D',
         'E',
         "GAMES\\ZARN\\",
         "E:\\GAMES\\ZARN",
         {},
         {"change_directory GAMES", "make_directory GAMES", "change_directory GAMES", "change_directory ZARN",
          "make_directory ZARN", "change_directory ZARN"},
         "GAMES\\ZARN"},
        {"existing directory",
         'A',
         'F',
         "GAMES\\ZARN",
         "F:\\GAMES\\ZARN",
         {"GAMES\\ZARN"},
         {"change_directory GAMES", "change_directory ZARN"},
         "GAMES\\ZARN"},
        {"first component exists",
         'B',
         'C',
         "GAMES\\ZARN2",
         "C:\\GAMES\\ZARN2",
         {"GAMES"},
         {"change_directory GAMES", "change_directory ZARN2", "make_directory ZARN2", "change_directory ZARN2"},
         "GAMES\\ZARN2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the record, directories and keys of the last case, and starts handles at 5 again,
        // which copy_and_expand takes as its default.
        dos = test::FakeDos{};
        for (std::string_view dir : c.existing) dos.add_directory(drive_of(c.target), dir);

        const int status = install(c.source, c.target, c.typed, c.composed);

        // Going to the root first makes the relative components that follow independent of the
        // drive's current directory.
        const Calls start = {"set_current_drive " + std::to_string(drive_of(c.target)), "change_directory \\"};
        const Calls enter = {"change_directory " + std::string(c.composed)};
        EXPECT_EQ(dos.calls(), start + c.directory_calls + enter + copy_and_expand(c.source));
        EXPECT_EQ(status, INSTALL_SUCCEEDED);
        EXPECT_EQ(dos.current_drive, drive_of(c.target));
        EXPECT_EQ(dos.current_directory(drive_of(c.target)), c.target_dir);
        // Each of the three prompts took its key.
        EXPECT_EQ(dos.keys_left(), 0u);
    }
}

// A component that can neither be entered nor made (a file of that name,
// or a directory that cannot be made): nothing is made past it, nothing is
// copied into the wrong place; the installer says so and fails.
TEST_F(InstallScript, UnreachableComponentStopsBeforeAnythingMoreIsMade) {
    struct Case {
        const char* name;
        std::string_view typed, composed;
        // The failed component ends the walk, so neither SUB nor SAVE appears here.
        Calls directory_calls;  // between "\" and the composed path
        std::string_view last_entered;
    };
    const Case cases[] = {
        {"a file in the way",
         "FILE\\SUB",
         "C:\\FILE\\SUB",
         {"change_directory FILE", "make_directory FILE", "change_directory FILE"},
         ""},
        {"a directory that cannot be made",
         "GAMES\\ZARN\\SAVE",
         "C:\\GAMES\\ZARN\\SAVE",
         {"change_directory GAMES", "make_directory GAMES", "change_directory GAMES", "change_directory ZARN",
          "make_directory ZARN", "change_directory ZARN"},
         "GAMES"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dos = test::FakeDos{};
        // Both obstacles are set up for every case, but each path meets only one of them.
        dos.add_file(3, "FILE");
        dos.forbid_directory(3, "GAMES\\ZARN");

        const int status = install('A', 'C', c.typed, c.composed);

        const std::string message = "\n\nCannot create directory " + std::string(c.composed) + ".\n";
        // The composed path is still tried once after the failed component. The message is then
        // the last call: no subst, copy or expansion follows it.
        const Calls expected = Calls{"set_current_drive 3", "change_directory \\"} + c.directory_calls +
                               Calls{"change_directory " + std::string(c.composed), print(message)};
        EXPECT_EQ(dos.calls(), expected);
        EXPECT_EQ(status, INSTALL_FAILED);
        EXPECT_EQ(dos.console(), message);
        // Places where a directory would turn up if the walk went on after a failure: SAVE at the
        // root, for example, or inside GAMES once ZARN could not be entered.
        for (std::string_view stray : {"SUB", "SAVE", "GAMES\\SAVE", "GAMES\\ZARN"})
            EXPECT_FALSE(dos.has_directory(3, stray)) << stray;
        EXPECT_EQ(dos.current_drive, 3);
        // GAMES was made and entered before ZARN failed, so the second case ends there; the first
        // never leaves the root.
        EXPECT_EQ(dos.current_directory(3), c.last_entered);
    }
}

// The script writes nothing with the screen kit: the screen is cleared before
// the target is entered (the error message or the copies start at (1, 1)),
// and again after subst, wiping whatever it wrote.
TEST_F(InstallScript, ScreenClearedBeforeEnteringAndAfterSubst) {
    std::vector<std::string> seen;
    const std::string blank = test::run(' ', 80);
    // Cleared means blank text, background 1 in all 80 cells of every row, and the cursor back at
    // (1, 1).
    const auto cleared = [&] {
        for (int row = 1; row <= SCREEN_ROWS; ++row) {
            if (screen.row_text(row) != blank) return false;
            if (test::background_colors(screen, row) != test::run('1', 80)) return false;
        }
        return screen.get_text_position() == TextPosition{1, 1};
    };
    // The hook runs before the call acts, so it sees the screen exactly as the script left it for
    // that call.
    dos.on_call = [&](const std::string& call) {
        if (call == "change_directory C:\\ZARN" || call == "run_command copy A:splice.exe") {
            seen.push_back(call + (cleared() ? ": cleared" : ": not cleared"));
        }
        if (call == "run_command subst A: /d") {
            // Puts text on the screen during subst; it must be gone by the next recorded call, the
            // copy of splice.exe.
            screen.set_text_position(1, 1);
            screen.put_text("Invalid parameter");  // what a real subst may say
        }
    };

    install('A', 'C', "ZARN", "C:\\ZARN");

    // Comparing the whole list also catches a watched call that is missing, repeated or out of
    // order.
    EXPECT_EQ(seen, (std::vector<std::string>{"change_directory C:\\ZARN: cleared",
                                              "run_command copy A:splice.exe: cleared"}));
}

TEST_F(InstallScript, ExpandoFailuresReplaceTheClosingMessage) {
    struct Case {
        // Any status but 0 counts as a failure, whether positive or -1.
        std::array<int16_t, 3> statuses;  // of zarn.exe, zarn.dat, zarn.fsd
        // One message for each failed file, in the order of the expansions: {0, -1, 255} ends with
        // DAT, then FSD.
        std::vector<std::string_view> ending;
        int status;
    };
    constexpr std::string_view EXE = "\n\nInstallation failed: zarn.exe could not be installed.\n";
    constexpr std::string_view DAT = "\n\nInstallation failed: zarn.dat could not be installed.\n";
    constexpr std::string_view FSD = "\n\nInstallation failed: zarn.fsd could not be installed.\n";
    const Case cases[] = {
        {{0, 0, 0}, {TYPE_ZARN}, INSTALL_SUCCEEDED},
        {{255, 0, 0}, {EXE}, INSTALL_FAILED},
        {{0, 0, 255}, {FSD}, INSTALL_FAILED},
        {{0, -1, 255}, {DAT, FSD}, INSTALL_FAILED},  // -1: it did not even start
        {{-1, -1, -1}, {EXE, DAT, FSD}, INSTALL_FAILED},
        {{1, 0, 0}, {EXE}, INSTALL_FAILED},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.statuses));
        dos = test::FakeDos{};
        // Queued under "expando" only, so each splice still gets FakeDos's default of 0.
        for (int16_t s : c.statuses) dos.push_program_status("expando", s);

        const int status = install('A', 'C', "ZARN", "C:\\ZARN");

        // After the last expansion: the temporaries go, then the verdict.
        Calls tail = {"delete_file _.QX3", "delete_file splice.exe", "delete_file expando.exe"};
        std::string verdict;
        for (std::string_view line : c.ending) {
            tail.push_back(print(line));
            verdict += line;
        }
        const Calls& calls = dos.calls();
        // Found by its full record, since two other expando calls come before it.
        const auto last_expando =
            std::find(calls.begin(), calls.end(), "start_program expando _.QX3 zarn.fsd " + std::string(ACCESS_TOKEN));
        // Has to stop the test here: stepping one past end() below would be undefined.
        ASSERT_NE(last_expando, calls.end());
        EXPECT_EQ(Calls(last_expando + 1, calls.end()), tail);
        EXPECT_EQ(status, c.status);
        // The whole console: a failure leaves out nothing but the closing line.
        const std::string before = "\n" + std::string(PROMPT_2) + std::string(PROMPT_3) + std::string(PROMPT_4);
        EXPECT_EQ(dos.console(), before + verdict);
        // A failed first expansion does not stop the rest of the script.
        EXPECT_EQ(std::count(calls.begin(), calls.end(), "delete_file _.QX1"), 1);
        EXPECT_EQ(std::count(calls.begin(), calls.end(), "delete_file _.QX2"), 1);
    }
}

// Disks change as the prompts are answered: every file is read while its
// disk is in the drive, and a key pressed before the disk was changed brings
// the prompt back.
TEST_F(InstallScript, EachFileIsReadWhileItsDiskIsIn) {
    dos.current_drive = 2;
    test::insert_install_disk(dos, 2, 1);
    // The swap runs before read_key returns, so the new disk is in when the script checks for its
    // file. The five keys answer prompt 2 once, prompt 3 three times and prompt 4 once.
    dos.push_key(' ', [&] { test::insert_install_disk(dos, 2, 2); });
    dos.push_key(' ');                                                 // disk 3 not in yet
    dos.push_key(' ', [&] { test::insert_install_disk(dos, 2, 4); });  // the wrong one
    dos.push_key(' ', [&] { test::insert_install_disk(dos, 2, 3); });
    dos.push_key(' ', [&] { test::insert_install_disk(dos, 2, 4); });
    std::vector<std::string> reads;
    dos.on_call = [&](const std::string& call) {
        // These two beginnings cover every call that reads a file from B; the file name follows
        // directly.
        for (const std::string_view head : {"run_command copy B:", "start_program splice _.QX2 B:"}) {
            if (call.rfind(head, 0) != 0) continue;
            const std::string rest = call.substr(head.size());
            // Cuts off a copy's target name: "_.QX1 _.QX1" gives "_.QX1". With no space, find
            // returns npos and substr keeps the whole rest.
            const std::string file = rest.substr(0, rest.find(' '));
            reads.push_back(file + (dos.has_file(2, file) ? " in" : " missing"));
        }
    };

    // Called directly because install() would put all the files in the drive at once and queue
    // three plain keys.
    const int status = run_install_script(screen, dos, 'B', 'C', "ZARN", "C:\\ZARN");

    EXPECT_EQ(reads, (std::vector<std::string>{"splice.exe in", "expando.exe in", "_.QX1 in", "_.0XA in", "_.0XB in",
                                               "_.0XC in", "_.QX3 in"}));
    EXPECT_EQ(dos.console(), "\n" + std::string(PROMPT_2) + std::string(PROMPT_3) + std::string(PROMPT_3) +
                                 std::string(PROMPT_3) + std::string(PROMPT_4) + std::string(TYPE_ZARN));
    EXPECT_EQ(status, INSTALL_SUCCEEDED);
    EXPECT_EQ(dos.keys_left(), 0u);
}

// The prompt and a key come before the first check, so even a disk that is already in costs one
// key.
TEST(WaitForDisk, PromptOnceWhenTheDiskIsInAndAgainAfterEveryKeyWhileItIsNot) {
    struct Case {
        const char* name;
        int disk;
        std::string_view path;
        int disk_at_start;
        // One entry for each round of prompt, key and check; the required disk must be in after
        // the last one, or the script runs out of keys.
        std::vector<int> disk_after_key;  // 0: the key changes nothing
        bool arrow_keys;                  // keys come as extended keys
        std::string_view prompt;
    };
    const Case cases[] = {
        {"disk 2 already in", 2, "A:_.0XB", 2, {0}, false, PROMPT_2},
        {"disk 3 after one idle key", 3, "B:_.0XC", 2, {0, 3}, false, PROMPT_3},
        {"disk 4 after two wrong disks", 4, "A:_.QX3", 1, {3, 2, 4}, false, PROMPT_4},
        {"an arrow key is one key", 2, "A:_.0XB", 1, {0, 2}, true, PROMPT_2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::FakeDos dos;
        const int16_t drive = static_cast<int16_t>(drive_number(c.path[0]));
        test::insert_install_disk(dos, drive, c.disk_at_start);
        Calls expected;
        std::string console;
        for (int disk : c.disk_after_key) {
            // `disk` is captured by value because the swap runs later, inside wait_for_disk, when
            // this loop variable is gone.
            const auto swap = [&dos, drive, disk] {
                if (disk != 0) test::insert_install_disk(dos, drive, disk);
            };
            if (c.arrow_keys) {
                dos.push_key(0);
                // The swap hangs on the scan code, so taking the leading 0 for a whole key would
                // check the drive too early and change the record.
                dos.push_key('P', swap);  // Down; its scan code is a letter
            } else {
                dos.push_key('x', swap);
            }
            expected.push_back(print(c.prompt));
            expected.push_back("read_key");
            if (c.arrow_keys) expected.push_back("read_key");
            expected.push_back("open_for_reading " + std::string(c.path));
            console += c.prompt;
        }
        // Only the open that succeeds uses up a handle, so it is 5 however many rounds went
        // before.
        expected.push_back("close_handle 5");

        wait_for_disk(dos, c.disk, c.path);

        EXPECT_EQ(dos.calls(), expected);
        EXPECT_EQ(dos.console(), console);
        EXPECT_EQ(dos.keys_left(), 0u);
    }
}

}  // namespace
}  // namespace zarn::test
