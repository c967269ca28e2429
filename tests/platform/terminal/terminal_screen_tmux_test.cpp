// The screen program in a real terminal emulator: term_demo runs in a tmux
// pane; the tests read the pane (text, colours, cursor, scroll region) and
// check that the terminal is restored however the program ends.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/run_program.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_files.h"
#include "tests/support/tmux_pane.h"

namespace zarn::test {
namespace {

const std::string DEMO = TERM_DEMO_PATH;
const std::string CHILD = TERM_CHILD_PATH;
const std::string DOS = DOS_PATH;

// What term_demo draws on row 1, as the glyphs it must show.
const std::string CP437_TEST_ROW_GLYPHS =
    "\u263A\u263B\u2665\u2666\u2663\u2660\u266B\u25BA\u25C4\u2191\u2193\u25B2\u25BC\u2302"
    "\u00C7\u00E9\u00A2\u2591\u2592\u2593\u2588\u2554\u2550\u2557\u2500\u2502\u00DF\u03C0\u00B0\u221A\u25A0";

// The SGR numbers set just before `text` on its line of `capture` (tmux
// writes each attribute as an escape sequence before the cells that have it).
std::set<std::string> sgr_before(const std::string& capture, const std::string& text) {
    std::set<std::string> numbers;
    const std::size_t at = capture.find(text);
    if (at == std::string::npos) return numbers;
    std::size_t end = at;
    while (end >= 2 && capture[end - 1] == 'm') {
        const std::size_t start = capture.rfind("\x1b[", end - 1);
        if (start == std::string::npos) break;
        const std::string params = capture.substr(start + 2, end - 1 - (start + 2));
        numbers.insert(params);
        std::stringstream fields(params);
        for (std::string f; std::getline(fields, f, ';');) numbers.insert(f);
        end = start;
    }
    return numbers;
}

// The pid a program wrote into `path`; 0 when there is none.
pid_t read_pid(const std::string& path) { return static_cast<pid_t>(std::atoi(read_file(path).value_or("").c_str())); }

// A pane of `columns` x `rows`, announcing true colour or not.
PaneOptions pane_size(int columns, int rows, bool true_color = false) {
    return PaneOptions{columns, rows, true_color ? "truecolor" : ""};
}

class TerminalEmulator : public ::testing::Test {
protected:
    void SetUp() override {
        if (!tmux_available()) GTEST_SKIP() << "tmux is not installed";
    }
    static std::string test_name() { return ::testing::UnitTest::GetInstance()->current_test_info()->name(); }

    // The panes' working directory; the files the programs leave (their
    // pid) go into a TempDir of each case's own.
    TempDir work_;

    // The terminal as it was before the program: same modes, a visible
    // cursor, scrolling over the whole pane again.
    static void expect_restored(TmuxPane& pane, int rows) {
        EXPECT_FALSE(pane.stty_before().empty());
        EXPECT_EQ(pane.stty_after(), pane.stty_before());
        EXPECT_EQ(pane.display("#{cursor_flag}"), "1");
        EXPECT_EQ(pane.display("#{scroll_region_upper} #{scroll_region_lower}"), "0 " + std::to_string(rows - 1));
    }
};

// The screen as drawn: the glyphs of the code page 437 row, white on blue,
// hidden cursor, scrolling confined to rows 1-25 of a taller pane. A key
// ends the program normally; what it showed stays.
TEST_F(TerminalEmulator, DrawsTheScreenAndRestoresTheTerminalAtANormalEnd) {
    for (bool true_color : {false, true}) {
        SCOPED_TRACE(true_color ? "true colour" : "16 colours");
        TmuxPane pane(test_name() + (true_color ? "-rgb" : "-ansi"), {DEMO}, work_.path(),
                      pane_size(80, 30, true_color));
        ASSERT_TRUE(pane.started());
        ASSERT_TRUE(pane.wait_for_text("ready")) << pane.capture();
        std::stringstream rows(pane.capture());
        std::string first_row;
        std::getline(rows, first_row);
        EXPECT_EQ(first_row, CP437_TEST_ROW_GLYPHS);

        const std::set<std::string> sgr = sgr_before(pane.capture_with_escapes(), "WHITE ON BLUE");
        if (true_color) {
            EXPECT_TRUE(sgr.count("38;2;255;255;255")) << ::testing::PrintToString(sgr);
            EXPECT_TRUE(sgr.count("48;2;0;0;170")) << ::testing::PrintToString(sgr);
        } else {
            EXPECT_TRUE(sgr.count("97")) << ::testing::PrintToString(sgr);
            EXPECT_TRUE(sgr.count("44")) << ::testing::PrintToString(sgr);
        }
        EXPECT_EQ(pane.display("#{cursor_flag}"), "0");
        EXPECT_EQ(pane.display("#{scroll_region_upper} #{scroll_region_lower}"), "0 24");

        pane.send_keys("x");
        EXPECT_EQ(pane.wait_for_status(), 0);
        expect_restored(pane, 30);
        const std::string last = pane.capture();
        EXPECT_NE(last.find("key 120"), std::string::npos) << last;
        EXPECT_NE(last.find("WHITE ON BLUE"), std::string::npos) << last;
        EXPECT_NE(last.find("drawn at exit"), std::string::npos) << last;
    }
}

TEST_F(TerminalEmulator, CtrlCAtTheKeyWaitEndsTheProgramAndRestores) {
    TmuxPane pane(test_name(), {DEMO}, work_.path(), pane_size(80, 30));
    ASSERT_TRUE(pane.started());
    ASSERT_TRUE(pane.wait_for_text("ready")) << pane.capture();
    pane.send_keys("C-c");
    EXPECT_EQ(pane.wait_for_status(), 128 + SIGINT);
    expect_restored(pane, 30);
}

// Ended by a signal at the key wait: the terminal is restored and the
// signal still ends the program (so its parent sees it).
TEST_F(TerminalEmulator, SignalsRestoreAndStillEndTheProgram) {
    for (int sig : {SIGTERM, SIGHUP, SIGILL, SIGABRT}) {
        SCOPED_TRACE(sig);
        TempDir files;
        TmuxPane pane(test_name() + "-" + std::to_string(sig), {DEMO, "--pid-file", files.at("pid")}, work_.path(),
                      pane_size(80, 30));
        ASSERT_TRUE(pane.started());
        ASSERT_TRUE(pane.wait_for_text("ready")) << pane.capture();
        const pid_t pid = read_pid(files.at("pid"));
        ASSERT_GT(pid, 0);
        ASSERT_EQ(kill(pid, sig), 0);
        EXPECT_EQ(pane.wait_for_status(), 128 + sig);
        expect_restored(pane, 30);
    }
}

// A child's output is rendered into the screen; keys typed while it runs
// wait for the next key read, and Ctrl-C ends the child, not the program.
TEST_F(TerminalEmulator, ChildProgramsWriteIntoTheScreenAndCtrlCEndsOnlyThem) {
    {
        TmuxPane pane(test_name() + "-output", {DEMO, "--child", CHILD, "write", "child says hi\\n", "", "4"},
                      work_.path(), pane_size(80, 25));
        ASSERT_TRUE(pane.started());
        ASSERT_TRUE(pane.wait_for_text("ready")) << pane.capture();
        const std::string screen = pane.capture();
        EXPECT_NE(screen.find("running child\nchild says hi\nchild status 4\nready"), std::string::npos) << screen;
        pane.send_keys("x");
        EXPECT_EQ(pane.wait_for_status(), 0);
    }
    {
        TmuxPane pane(test_name() + "-interrupt", {DEMO, "--child", CHILD, "sleep", "60"}, work_.path(),
                      pane_size(80, 25));
        ASSERT_TRUE(pane.started());
        ASSERT_TRUE(pane.wait_for_text("running child")) << pane.capture();
        pane.send_keys("q");
        pane.send_keys("C-c");
        ASSERT_TRUE(pane.wait_for_text("child status 130")) << pane.capture();
        ASSERT_TRUE(pane.wait_for_text("key 113")) << pane.capture();
        EXPECT_EQ(pane.wait_for_status(), 0);
        expect_restored(pane, 25);
    }
}

// A terminal the screen cannot use gets one line saying why, status 1, and
// is left untouched: one too small (tmux does not resize a pane on request,
// so the program says the size it found; the line wraps in the narrow pane
// and -J joins it again), or a terminal type that cannot move the cursor, or
// none at all.
TEST_F(TerminalEmulator, UnusableTerminalGetsOneLineWhyAndStatus1) {
    struct Case {
        const char* what;
        int columns, rows;
        std::vector<std::string> env;  // given to env before the program; none: the program alone
        const char* says;
    };
    const Case cases[] = {
        {"60x20", 60, 20, {}, "term_demo: needs 80x25 or more, the terminal is 60x20: enlarge it and try again"},
        {"80x24", 80, 24, {}, "term_demo: needs 80x25 or more, the terminal is 80x24: enlarge it and try again"},
        {"dumb",
         80,
         25,
         {"TERM=dumb"},
         "term_demo: TERM=dumb cannot move the cursor; run it in a terminal such as xterm"},
        {"unknown",
         80,
         25,
         {"TERM=no-such-terminal-type"},
         "term_demo: TERM=no-such-terminal-type is unknown to terminfo; run it in a terminal such as xterm"},
        {"unset", 80, 25, {"-u", "TERM"}, "term_demo: TERM is not set; run it in a terminal such as xterm"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> command;
        if (!c.env.empty()) {
            command.push_back("env");
            command.insert(command.end(), c.env.begin(), c.env.end());
        }
        command.push_back(DEMO);
        TmuxPane pane(test_name() + "-" + c.what, command, work_.path(), pane_size(c.columns, c.rows));
        ASSERT_TRUE(pane.started());
        EXPECT_EQ(pane.wait_for_status(), 1);
        std::string shown = pane.capture_joined();
        while (!shown.empty() && shown.back() == '\n') shown.pop_back();
        EXPECT_EQ(shown, c.says);
        EXPECT_EQ(pane.stty_after(), pane.stty_before());
    }
}

// "chars" with the cells marked '^' in `marks` in the line-drawing set.
std::vector<std::pair<char, bool>> cells_of(const std::string& chars, const std::string& marks) {
    std::vector<std::pair<char, bool>> cells;
    for (std::size_t i = 0; i < chars.size(); ++i) cells.emplace_back(chars[i], i < marks.size() && marks[i] == '^');
    return cells;
}

// A locale without UTF-8 (LC_ALL=C): boxes, shades and blocks in the
// terminal's line-drawing set, the rest as ASCII; nothing a UTF-8 terminal
// would show as garbage.
TEST_F(TerminalEmulator, OutsideUtf8BoxesComeFromTheLineDrawingSet) {
    TmuxPane pane(test_name(), {"env", "LC_ALL=C", DEMO}, work_.path(), pane_size(80, 25));
    ASSERT_TRUE(pane.started());
    ASSERT_TRUE(pane.wait_for_text("ready")) << pane.capture();
    const std::string capture = pane.capture_with_escapes();
    EXPECT_EQ(line_drawing_cells(capture, 1),
              cells_of("???`???+,-.-.?Cecaaa0lqkqxB{f?#", "   ^   ^^^^^^    ^^^^^^^^^ ^^  "))
        << capture;
    EXPECT_EQ(line_drawing_cells(capture, 25), cells_of("ROW 25 qqx", "       ^^^")) << capture;
    const auto high =
        std::find_if(capture.begin(), capture.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
    EXPECT_EQ(high, capture.end()) << "a byte above 127 on the terminal";
    pane.send_keys("x");
    EXPECT_EQ(pane.wait_for_status(), 0);
    expect_restored(pane, 25);
}

// A terminal type of 8 colours: bright white is bold white.
TEST_F(TerminalEmulator, EightColourTerminalShowsBrightAsBold) {
    TmuxPane pane(test_name(), {"env", "TERM=screen", DEMO}, work_.path(), pane_size(80, 25));
    ASSERT_TRUE(pane.started());
    ASSERT_TRUE(pane.wait_for_text("ready")) << pane.capture();
    const std::string capture = pane.capture_with_escapes();
    const std::set<std::string> sgr = sgr_before(capture, "WHITE ON BLUE");
    EXPECT_TRUE(sgr.count("1")) << ::testing::PrintToString(sgr);
    EXPECT_FALSE(sgr.count("97")) << ::testing::PrintToString(sgr);
    const PaneScreen screen(capture);
    EXPECT_EQ(screen.at(3, 1).fg, 7);
    EXPECT_EQ(screen.at(3, 1).bg, ANSI_BLUE);
    pane.send_keys("x");
    EXPECT_EQ(pane.wait_for_status(), 0);
}

// Made smaller than 80x25, the terminal shows only the request to enlarge
// it; back at 80x25 it shows the whole screen again, rows 21-25 included.
TEST_F(TerminalEmulator, ResizeBelow80x25AsksToEnlargeAndBackRedrawsEverything) {
    TmuxPane pane(test_name(), {DEMO}, work_.path(), pane_size(80, 25));
    ASSERT_TRUE(pane.started());
    ASSERT_TRUE(pane.wait_for_text("ready")) << pane.capture();
    const std::string before = pane.capture_with_escapes();
    ASSERT_NE(before.find("ROW 21"), std::string::npos) << before;

    pane.resize(60, 20);
    ASSERT_TRUE(pane.wait_for_text("Please enlarge the terminal to at least 80x25 (now 60x20)")) << pane.capture();
    std::string small = pane.capture();
    while (!small.empty() && small.back() == '\n') small.pop_back();
    EXPECT_EQ(small, "Please enlarge the terminal to at least 80x25 (now 60x20)");

    pane.resize(80, 25);
    EXPECT_TRUE(pane.wait_for_text("ROW 25")) << pane.capture();
    std::string after;
    TmuxPane::poll([&] { return (after = pane.capture_with_escapes()) == before; }, TmuxPane::DEFAULT_WAIT);
    EXPECT_EQ(after, before);
    const PaneScreen screen(after);
    EXPECT_EQ(screen.text(21, 1, 6), "ROW 21");
    EXPECT_EQ(screen.text(25, 1, 10), "ROW 25 \u2500\u2550\u2502");
    EXPECT_EQ(screen.at(25, 1).bg, 1);  // VGA background 4 is red, ANSI 1
    EXPECT_EQ(pane.display("#{scroll_region_upper} #{scroll_region_lower}"), "0 24");

    pane.send_keys("x");
    EXPECT_EQ(pane.wait_for_status(), 0);
    expect_restored(pane, 25);
}

// Stopped and continued (SIGSTOP from outside, then SIGCONT, as a shell's
// Ctrl-Z and fg): meanwhile the shell set the terminal cooked and echoing
// and wrote over the screen. On SIGCONT the program puts raw input back and
// draws the whole screen again; a single key, with no Enter, still reaches
// its key wait.
TEST_F(TerminalEmulator, ContinuedAfterAStopPutsBackRawInputAndRedraws) {
    TempDir files;
    TmuxPane pane(test_name(), {DEMO, "--pid-file", files.at("pid")}, work_.path(), pane_size(80, 25));
    ASSERT_TRUE(pane.started());
    ASSERT_TRUE(pane.wait_for_text("ready")) << pane.capture();
    const pid_t pid = read_pid(files.at("pid"));
    ASSERT_GT(pid, 0);
    const std::string before = pane.capture_with_escapes();
    const std::string tty = pane.display("#{pane_tty}");
    const auto modes = [&] { return run_program({.argv = {"stty", "-F", tty, "-a"}}).out; };
    ASSERT_NE(modes().find("-icanon"), std::string::npos) << modes();

    ASSERT_EQ(kill(pid, SIGSTOP), 0);
    ASSERT_EQ(run_program({.argv = {"stty", "-F", tty, "sane"}}).status, 0);
    {
        const int fd = open(tty.c_str(), O_WRONLY | O_NOCTTY);
        ASSERT_GE(fd, 0);
        const std::string shell_lines = "\x1b[r\x1b[0m\x1b[2J\x1b[H$ jobs\r\n[1]+  Stopped\r\n$ fg\r\n";
        EXPECT_EQ(write(fd, shell_lines.data(), shell_lines.size()), static_cast<ssize_t>(shell_lines.size()));
        close(fd);
    }
    ASSERT_TRUE(pane.wait_for_text("Stopped")) << pane.capture();
    ASSERT_NE(modes().find(" icanon"), std::string::npos) << modes();

    ASSERT_EQ(kill(pid, SIGCONT), 0);
    std::string after;
    TmuxPane::poll([&] { return (after = pane.capture_with_escapes()) == before; }, TmuxPane::DEFAULT_WAIT);
    EXPECT_EQ(after, before);
    EXPECT_EQ(pane.display("#{scroll_region_upper} #{scroll_region_lower}"), "0 24");
    const std::string raw = modes();
    EXPECT_NE(raw.find("-icanon"), std::string::npos) << raw;
    EXPECT_NE(raw.find("-echo "), std::string::npos) << raw;

    pane.send_keys("x");
    EXPECT_EQ(pane.wait_for_status(), 0);
    expect_restored(pane, 25);
}

// A key typed while the terminal asks to be enlarged answers nothing: it is
// dropped, through a second resize that keeps the terminal small, and back
// at 80x25 the screen is as it was before. The next key, typed once the
// screen is shown, is the one the program's key wait returns.
TEST_F(TerminalEmulator, KeysTypedWhileTooSmallAreDroppedAndTheWaitGoesOn) {
    TmuxPane pane(test_name(), {DEMO}, work_.path(), pane_size(80, 25));
    ASSERT_TRUE(pane.started());
    ASSERT_TRUE(pane.wait_for_text("ready")) << pane.capture();
    const std::string before = pane.capture_with_escapes();

    pane.resize(60, 20);
    ASSERT_TRUE(pane.wait_for_text("Please enlarge the terminal to at least 80x25 (now 60x20)")) << pane.capture();
    pane.send_keys("x");
    pane.resize(70, 22);
    ASSERT_TRUE(pane.wait_for_text("Please enlarge the terminal to at least 80x25 (now 70x22)")) << pane.capture();
    pane.resize(80, 25);
    std::string after;
    TmuxPane::poll([&] { return (after = pane.capture_with_escapes()) == before; }, TmuxPane::DEFAULT_WAIT);
    EXPECT_EQ(after, before);
    EXPECT_EQ(pane.capture().find("key "), std::string::npos) << pane.capture();

    pane.send_keys("y");
    EXPECT_TRUE(pane.wait_for_text("key 121")) << pane.capture();
    EXPECT_EQ(pane.wait_for_status(), 0);
    expect_restored(pane, 25);
}

// A title set before the program, then the program's.
std::vector<std::string> with_title_before(std::vector<std::string> command) {
    command.insert(command.begin(), {"sh", "-c", "printf \"\\033]0;BEFORE\\007\"; exec \"$@\"", "sh"});
    return command;
}

// On a terminal taller than 25 rows the changer's state and keys show on
// row 26, and console output that scrolls rows 1-25 leaves it there. The
// window title says which disk is in while the program runs and is the one
// from before after it.
TEST_F(TerminalEmulator, ChangerLineBelowTheScreenAndTheTitlePutBack) {
    TmuxPane pane(test_name(), with_title_before({DEMO, "--changer", "--child", CHILD, "lines", "40"}), work_.path(),
                  pane_size(80, 30));
    ASSERT_TRUE(pane.started());
    ASSERT_TRUE(pane.wait_for_text("ready")) << pane.capture();
    const PaneScreen screen = pane.screen();
    EXPECT_EQ(screen.row_text(26), "A: disk 2 of 4  Ctrl-F4 or Ctrl-\\: next disk" + std::string(36, ' '))
        << screen.dump();
    // Scrolled: line 40 came last of the child's lines, then two more lines.
    EXPECT_EQ(screen.text(22, 1, 7), "line 40") << screen.dump();
    EXPECT_EQ(screen.text(25, 1, 5), "     ") << screen.dump();
    EXPECT_EQ(pane.display("#{pane_title}"), "A: disk 2 of 4");
    pane.send_keys("x");
    EXPECT_EQ(pane.wait_for_status(), 0);
    EXPECT_EQ(pane.display("#{pane_title}"), "BEFORE");
    expect_restored(pane, 30);
    // The changer's line goes with the program.
    const PaneScreen after = pane.screen();
    EXPECT_EQ(after.row_text(26), std::string(80, ' ')) << after.dump();
}

// A directory holding term_demo as DEMO.EXE, for dos to run from drive A.
// Nothing on a drive runs as it is: dos runs term_demo for the name DEMO
// only as it is told to with --program.
class DemoDisk {
public:
    DemoDisk() {
        std::filesystem::create_directories(disk1_);
        std::filesystem::create_directories(disk2_);
        std::filesystem::copy_file(DEMO, disk1_ + "/demo.exe");
        std::filesystem::permissions(disk1_ + "/demo.exe", std::filesystem::perms::owner_all);
    }
    // A changer of two disks, demo.exe on the first.
    std::string mount() const { return "A=" + disk1_ + "," + disk2_; }
    // The option that runs term_demo for it.
    std::string program() const { return "--program=DEMO=" + DEMO; }

private:
    TempDir temp_;
    const std::string disk1_ = temp_.path() + "/disk1";
    const std::string disk2_ = temp_.path() + "/disk2";
};

// The state letter and parent of a process, from /proc; "" and -1 when it
// is not there.
std::pair<std::string, pid_t> state_and_parent_of(pid_t pid) {
    const std::string stat = read_file("/proc/" + std::to_string(pid) + "/stat").value_or("");
    const std::size_t end = stat.rfind(')');
    if (end == std::string::npos) return {"", -1};
    std::stringstream fields(stat.substr(end + 2));
    std::string state;
    pid_t parent = -1;
    fields >> state >> parent;
    return {state, parent};
}

pid_t parent_of(pid_t pid) { return state_and_parent_of(pid).second; }

// The process has ended within 5 s: no longer there, or a zombie that the
// process it was handed to has not reaped yet.
bool gone(pid_t pid) {
    return TmuxPane::poll(
        [&] { return (kill(pid, 0) != 0 && errno == ESRCH) || state_and_parent_of(pid).first == "Z"; },
        std::chrono::seconds(5));
}

// dos ended by a signal while its program runs: the program gets the signal
// too, dos waits for it and ends with its status; nothing is left running
// and the terminal is as it was (the program put it back itself).
TEST_F(TerminalEmulator, DosPassesSignalsOnToItsProgramAndLeavesNothingBehind) {
    struct Case {
        const char* what;
        int sig;  // sent to dos; 0: timeout sends SIGTERM
        int status;
    };
    const Case cases[] = {
        {"SIGTERM", SIGTERM, 128 + SIGTERM},
        {"SIGHUP", SIGHUP, 128 + SIGHUP},
        {"SIGINT", SIGINT, 128 + SIGINT},
        {"timeout 2 dos", 0, 124},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DemoDisk disk;
        TempDir files;
        std::vector<std::string> command = {DOS,    disk.program(), "--mount",      disk.mount(),
                                            "demo", "--pid-file",   files.at("pid")};
        if (c.sig == 0) command.insert(command.begin(), {"timeout", "--foreground", "2"});
        TmuxPane pane(test_name() + "-" + std::to_string(c.sig), with_title_before(command), work_.path(),
                      pane_size(80, 30));
        ASSERT_TRUE(pane.started());
        ASSERT_TRUE(pane.wait_for_text("ready")) << pane.capture();
        const pid_t demo = read_pid(files.at("pid"));
        ASSERT_GT(demo, 0);
        const pid_t dos = parent_of(demo);
        ASSERT_GT(dos, 1);
        if (c.sig != 0) {
            ASSERT_EQ(kill(dos, c.sig), 0);
        }
        EXPECT_EQ(pane.wait_for_status(), c.status);
        EXPECT_TRUE(gone(demo)) << "the program was left running";
        expect_restored(pane, 30);
        EXPECT_EQ(pane.display("#{pane_title}"), "BEFORE");
    }
}

// dos killed outright (SIGKILL, which it cannot pass on): its program is
// sent SIGHUP as dos ends, puts the terminal back itself and ends too,
// rather than going on alone with the terminal raw.
TEST_F(TerminalEmulator, DosKilledOutrightTakesItsProgramWithIt) {
    DemoDisk disk;
    TempDir files;
    TmuxPane pane(test_name(), {DOS, disk.program(), "--mount", disk.mount(), "demo", "--pid-file", files.at("pid")},
                  work_.path(), pane_size(80, 30));
    ASSERT_TRUE(pane.started());
    ASSERT_TRUE(pane.wait_for_text("ready")) << pane.capture();
    const pid_t demo = read_pid(files.at("pid"));
    ASSERT_GT(demo, 0);
    const pid_t dos = parent_of(demo);
    ASSERT_GT(dos, 1);
    ASSERT_EQ(kill(dos, SIGKILL), 0);
    EXPECT_EQ(pane.wait_for_status(), 128 + SIGKILL);
    EXPECT_TRUE(gone(demo)) << "the program was left running";
    // The modes of the pane's terminal now, read from outside.
    const std::string tty = pane.display("#{pane_tty}");
    const auto modes_now = [&] { return run_program({.argv = {"stty", "-a", "-F", tty}, .merge_stderr = false}).out; };
    EXPECT_TRUE(TmuxPane::poll([&] { return modes_now() == pane.stty_before(); }, std::chrono::seconds(5)))
        << modes_now() << "\nbefore:\n"
        << pane.stty_before();
    EXPECT_EQ(pane.display("#{cursor_flag}"), "1");
}

// `timeout` without --foreground puts dos and its program in a background
// process group: the program is stopped (SIGTTOU) as it sets the terminal's
// modes. Timeout's SIGTERM still ends both, dos with its status, and the
// terminal keeps the modes it had.
TEST_F(TerminalEmulator, DosInABackgroundGroupStillEndsOnASignal) {
    DemoDisk disk;
    TmuxPane pane(test_name(), {"timeout", "2", DOS, disk.program(), "--mount", disk.mount(), "demo"}, work_.path(),
                  pane_size(80, 30));
    ASSERT_TRUE(pane.started());
    EXPECT_EQ(pane.wait_for_status(), 124);
    expect_restored(pane, 30);
}

// `command`, then "AFTER" written by the shell; the status is the command's.
std::vector<std::string> then_after(std::vector<std::string> command) {
    command.insert(command.begin(), {"sh", "-c", "\"$@\"; status=$?; echo AFTER; exit $status", "sh"});
    return command;
}

// The colours of the first cell that shows `text`; none when no row does.
std::optional<Cell> cell_of(const PaneScreen& screen, int rows, const std::string& text) {
    for (int row = 1; row <= rows; ++row) {
        for (int column = 1; column <= PaneScreen::COLUMNS; ++column) {
            if (screen.text(row, column, static_cast<int>(text.size())) == text) return screen.at(row, column);
        }
    }
    return std::nullopt;
}

// The program killed outright (SIGKILL, as the OOM killer does) cannot put
// the terminal back; dos does: modes, visible cursor, scroll region, the
// colours (what comes next is in the terminal's own), title.
TEST_F(TerminalEmulator, DosRepairsTheTerminalAfterItsProgramIsKilled) {
    DemoDisk disk;
    TempDir files;
    TmuxPane pane(test_name(),
                  with_title_before(then_after({DOS, disk.program(), "--mount", disk.mount(), "demo", "--changer",
                                                "--pid-file", files.at("pid")})),
                  work_.path(), pane_size(80, 30));
    ASSERT_TRUE(pane.started());
    ASSERT_TRUE(pane.wait_for_text("ready")) << pane.capture();
    EXPECT_EQ(pane.display("#{cursor_flag}"), "0");
    EXPECT_EQ(pane.display("#{pane_title}"), "A: disk 2 of 4");
    const pid_t demo = read_pid(files.at("pid"));
    ASSERT_GT(demo, 0);
    ASSERT_EQ(kill(demo, SIGKILL), 0);
    EXPECT_EQ(pane.wait_for_status(), 128 + SIGKILL);
    expect_restored(pane, 30);
    EXPECT_EQ(pane.display("#{pane_title}"), "BEFORE");
    EXPECT_NE(pane.stty_after().find(" echo "), std::string::npos) << pane.stty_after();
    const PaneScreen screen = pane.screen();
    const std::optional<Cell> after = cell_of(screen, 30, "AFTER");
    ASSERT_TRUE(after.has_value()) << screen.dump();
    EXPECT_EQ(after->fg, DEFAULT_COLOUR);
    EXPECT_EQ(after->bg, DEFAULT_COLOUR);
}

TEST(TerminalProgram, StandardOutputNotATerminalGetsOneLineAndStatus1) {
    const RunResult out = run_program({.argv = {DEMO}});
    EXPECT_EQ(out.status, 1);
    EXPECT_EQ(out.out, "term_demo: standard output is not a terminal\n");
}

}  // namespace
}  // namespace zarn::test
