// The screen program in a real terminal emulator: term_demo runs in a tmux
// pane; the tests read the pane (text, colours, cursor, scroll region) and
// check that the terminal is restored however the program ends.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "tests/support/run_program.h"
#include "tests/support/tmux_pane.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_files.h"

namespace zarn::test {
namespace {

const std::string DEMO = TERM_DEMO_PATH;
const std::string CHILD = TERM_CHILD_PATH;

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

// One tmux server on a socket of its own with one pane that runs a program
// through a small wrapper: the wrapper notes `stty -a` before and after, the
// program's exit status, then keeps the pane open.
class Pane {
public:
    Pane(const std::string& test, int columns, int rows, bool true_color, const std::vector<std::string>& command) {
        socket_ = "zarn-term-" + test + "-" + std::to_string(getpid());
        write_file(dir_ + "/run.sh", "stty -a > '" + dir_ + "/before'\n" +
                                         "\"$@\"\n" +
                                         "echo $? > '" + dir_ + "/status.part'\n" +
                                         "stty -a > '" + dir_ + "/after'\n" +
                                         "mv '" + dir_ + "/status.part' '" + dir_ + "/status'\n" +
                                         "exec sleep 600\n");
        std::string line = "sh '" + dir_ + "/run.sh'";
        for (std::string word : command) {
            if (word == "@DIR@/pid") word = dir_ + "/pid";   // a file in the pane's own directory
            line += " '" + word + "'";
        }
        started_ = tmux({"new-session", "-d", "-x", std::to_string(columns), "-y", std::to_string(rows),
                         "-e", "LC_ALL=C.UTF-8", "-e", std::string("COLORTERM=") + (true_color ? "truecolor" : ""),
                         line}).status == 0;
    }
    ~Pane() {
        // tmux leaves its socket file behind after kill-server.
        const std::string socket_path = started_ ? display("#{socket_path}") : "";
        tmux({"kill-server"});
        if (!socket_path.empty()) unlink(socket_path.c_str());
    }

    bool started() const { return started_; }
    const std::string& dir() const { return dir_; }

    RunResult tmux(std::vector<std::string> args) {
        args.insert(args.begin(), {"tmux", "-L", socket_, "-f", "/dev/null"});
        return run_program({.argv = args, .env = {"TMUX=", "LC_ALL=C.UTF-8"}});
    }
    std::string capture(bool with_escapes = false) {
        std::vector<std::string> args = {"capture-pane", "-p"};
        if (with_escapes) args.push_back("-e");
        return tmux(args).out;
    }
    std::string display(const std::string& format) {
        std::string s = tmux({"display-message", "-p", format}).out;
        while (!s.empty() && s.back() == '\n') s.pop_back();
        return s;
    }
    void send_keys(const std::string& keys) { tmux({"send-keys", keys}); }

    // Polls until the pane shows `text` (a few seconds at most).
    bool wait_for_text(const std::string& text) {
        return poll([&] { return capture().find(text) != std::string::npos; });
    }
    // Polls until the wrapper has noted the exit status; returns it, or -1.
    int wait_for_status() {
        const std::string path = dir_ + "/status";
        if (!poll([&] { return access(path.c_str(), F_OK) == 0; })) return -1;
        return std::atoi(read_file(path).value_or("").c_str());
    }
    std::string stty_before() { return read_file(dir_ + "/before").value_or(""); }
    std::string stty_after() { return read_file(dir_ + "/after").value_or(""); }

private:
    template <typename Ready>
    static bool poll(Ready ready) {
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < limit) {
            if (ready()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return ready();
    }

    TempDir temp_;
    const std::string dir_ = temp_.path();
    std::string socket_;
    bool started_ = false;
};

class TerminalEmulator : public ::testing::Test {
protected:
    void SetUp() override {
        if (!tmux_available()) GTEST_SKIP() << "tmux is not installed";
    }
    static std::string test_name() { return ::testing::UnitTest::GetInstance()->current_test_info()->name(); }

    // The terminal as it was before the program: same modes, a visible
    // cursor, scrolling over the whole pane again.
    static void expect_restored(Pane& pane, int rows) {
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
        Pane pane(test_name() + (true_color ? "-rgb" : "-ansi"), 80, 30, true_color, {DEMO});
        ASSERT_TRUE(pane.started());
        ASSERT_TRUE(pane.wait_for_text("ready")) << pane.capture();
        std::stringstream rows(pane.capture());
        std::string first_row;
        std::getline(rows, first_row);
        EXPECT_EQ(first_row, CP437_TEST_ROW_GLYPHS);

        const std::set<std::string> sgr = sgr_before(pane.capture(true), "WHITE ON BLUE");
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
    Pane pane(test_name(), 80, 30, false, {DEMO});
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
        Pane pane(test_name() + "-" + std::to_string(sig), 80, 30, false, {DEMO, "--pid-file", "@DIR@/pid"});
        ASSERT_TRUE(pane.started());
        ASSERT_TRUE(pane.wait_for_text("ready")) << pane.capture();
        const pid_t pid = static_cast<pid_t>(std::atoi(read_file(pane.dir() + "/pid").value_or("").c_str()));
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
        Pane pane(test_name() + "-output", 80, 25, false, {DEMO, "--child", CHILD, "write", "child says hi\\n", "", "4"});
        ASSERT_TRUE(pane.started());
        ASSERT_TRUE(pane.wait_for_text("ready")) << pane.capture();
        const std::string screen = pane.capture();
        EXPECT_NE(screen.find("running child\nchild says hi\nchild status 4\nready"), std::string::npos) << screen;
        pane.send_keys("x");
        EXPECT_EQ(pane.wait_for_status(), 0);
    }
    {
        Pane pane(test_name() + "-interrupt", 80, 25, false, {DEMO, "--child", CHILD, "sleep", "60"});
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

// tmux does not resize a pane on request: the program says the size it
// found (the line wraps in the narrow pane; -J joins it again).
TEST_F(TerminalEmulator, TooSmallTerminalGetsOneLineWithItsSizeAndStatus1) {
    struct Case {
        int columns, rows;
        const char* says;
    };
    const Case cases[] = {
        {60, 20, "term_demo: needs a terminal of at least 80x25, this one is 60x20: enlarge the window and start again"},
        {80, 24, "term_demo: needs a terminal of at least 80x25, this one is 80x24: enlarge the window and start again"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.says);
        Pane pane(test_name() + "-" + std::to_string(c.rows), c.columns, c.rows, false, {DEMO});
        ASSERT_TRUE(pane.started());
        EXPECT_EQ(pane.wait_for_status(), 1);
        std::string shown = pane.tmux({"capture-pane", "-p", "-J"}).out;
        while (!shown.empty() && shown.back() == '\n') shown.pop_back();
        EXPECT_EQ(shown, c.says);
        EXPECT_EQ(pane.stty_after(), pane.stty_before());
    }
}

// A terminal type that cannot move the cursor, or none at all: one line
// naming TERM, status 1, the terminal untouched.
TEST_F(TerminalEmulator, TerminalThatCannotMoveTheCursorIsRefused) {
    struct Case {
        const char* what;
        std::vector<std::string> env;
        const char* says;
    };
    const Case cases[] = {
        {"dumb", {"TERM=dumb"}, "term_demo: TERM=dumb cannot move the cursor; run it in a terminal such as xterm"},
        {"unknown", {"TERM=no-such-terminal-type"},
         "term_demo: TERM=no-such-terminal-type is a terminal type terminfo does not know; run it in a terminal such "
         "as xterm"},
        {"unset", {"-u", "TERM"},
         "term_demo: TERM is not set, so the terminal type is not known; run it in a terminal such as xterm"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> command = {"env"};
        command.insert(command.end(), c.env.begin(), c.env.end());
        command.push_back(DEMO);
        Pane pane(test_name() + "-" + c.what, 80, 25, false, command);
        ASSERT_TRUE(pane.started());
        EXPECT_EQ(pane.wait_for_status(), 1);
        std::string shown = pane.tmux({"capture-pane", "-p", "-J"}).out;
        while (!shown.empty() && shown.back() == '\n') shown.pop_back();
        EXPECT_EQ(shown, c.says);
        EXPECT_EQ(pane.stty_after(), pane.stty_before());
    }
}

TEST(TerminalProgram, StandardOutputNotATerminalGetsOneLineAndStatus1) {
    const RunResult out = run_program({.argv = {DEMO}});
    EXPECT_EQ(out.status, 1);
    EXPECT_EQ(out.out, "term_demo: standard output is not a terminal\n");
}

}  // namespace
}  // namespace zarn::test
