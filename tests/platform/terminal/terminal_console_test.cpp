#include "platform/terminal/terminal_console.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "platform/terminal/keyboard_decoder.h"
#include "platform/terminal/plain_console.h"
#include "platform/terminal/terminal_screen.h"
#include "platform/terminal/terminal_title.h"
#include "tests/support/input_pipe.h"
#include "tests/support/recording_sink.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_files.h"

namespace zarn::test {
namespace {

using namespace zarn::host;

const std::string CHILD = TERM_CHILD_PATH;

std::vector<std::string> child_args(const std::vector<std::string>& args) {
    std::vector<std::string> all{"term_child"};
    all.insert(all.end(), args.begin(), args.end());
    return all;
}

// The installer's situation after its script cleared the screen: white on
// blue, cursor at (1, 1), output to a recording sink instead of a terminal.
class TerminalConsoleTest : public ::testing::Test {
protected:
    TerminalConsoleTest() : screen(sink, TerminalStyle{true, false}), console(screen, keys.fd()) {
        screen.set_video_mode(3);
        screen.set_text_color(15);
        screen.set_background_color(1);
        screen.clear_screen(0);
    }
    std::string row(int r) const {
        std::string text = screen.cells().row_text(r);
        return text.substr(0, text.find_last_not_of(' ') + 1);
    }
    // The terminal made `columns` x `rows`, and the resize noted (as
    // SIGWINCH does); nothing is drawn before the next flush.
    void resize_to(int columns, int rows) {
        watch_terminal_resizes();
        sink.terminal = TerminalSize{columns, rows};
        raise(SIGWINCH);
    }

    SizedSink sink;
    InputPipe keys;
    TerminalScreen screen;
    TerminalConsole console;
};

// stdout and stderr of the child land in the cells from the cursor, in the
// colours the cells have, code page 437 bytes as they are; the screen has
// been flushed by the time the child has ended.
TEST_F(TerminalConsoleTest, ChildOutputLandsInTheCells) {
    console.print("before\n");
    const int status =
        console.run_program(CHILD, child_args({"write", "out\\n", "err\\xb0\\xdb\\n", "0"}), nullptr).value;
    EXPECT_EQ(status, 0);
    EXPECT_EQ(row(1), "before");
    EXPECT_EQ(row(2), "out");
    EXPECT_EQ(row(3), "err\xb0\xdb");
    EXPECT_EQ(screen.cells().cell(3, 4), (Cell{0xB0, 15, 1}));
    EXPECT_EQ(screen.get_text_position(), (TextPosition{4, 1}));
    const std::size_t writes = sink.writes.size();
    screen.flush();
    EXPECT_EQ(sink.writes.size(), writes) << "child output was left unflushed";
    EXPECT_NE(sink.writes.back().find("\u2591\u2588"), std::string::npos);
}

TEST_F(TerminalConsoleTest, OutputScrollsAtTheBottom) {
    EXPECT_EQ(console.run_program(CHILD, child_args({"lines", "30"}), nullptr).value, 0);
    EXPECT_EQ(row(1), "line 07");
    EXPECT_EQ(row(24), "line 30");
    EXPECT_EQ(row(25), "");
    EXPECT_EQ(screen.get_text_position(), (TextPosition{25, 1}));
}

TEST_F(TerminalConsoleTest, ExitStatuses) {
    struct Case {
        std::string path;
        std::vector<std::string> args;
        int status;
    };
    const Case cases[] = {
        {CHILD, {"write", "", "", "0"}, 0},
        {CHILD, {"write", "", "", "7"}, 7},
        {CHILD, {"write", "", "", "255"}, 255},
        {CHILD, {"signal", "15"}, 128 + SIGTERM},
        {CHILD, {"signal", "9"}, 128 + SIGKILL},
        // The output pipe closes well before the child ends.
        {"/bin/sh", {"-c", "exec >&- 2>&-; sleep 0.2; exit 5"}, 5},
        {"/nonexistent/term_child", {"x"}, -1},  // not started
    };
    for (const Case& c : cases) {
        const HostResult<int> run = console.run_program(c.path, child_args(c.args), nullptr);
        EXPECT_EQ(run.ok() ? run.value : -1, c.status) << c.path << " " << c.args[0];
    }
}

// The child reads /dev/null, not whatever this program's stdin is.
TEST_F(TerminalConsoleTest, ChildInputIsNull) {
    InputPipe own_stdin;
    own_stdin.type("typed");
    const int saved = dup(STDIN_FILENO);
    ASSERT_GE(saved, 0);
    dup2(own_stdin.fd(), STDIN_FILENO);
    const int status = console.run_program(CHILD, child_args({"stdin"}), nullptr).value;
    dup2(saved, STDIN_FILENO);
    close(saved);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(row(1), "eof");
}

// Keys typed while the child runs wait for the next read_key; Ctrl-C ends
// the child (a sleeper that would otherwise run for a minute) and this
// program goes on.
TEST_F(TerminalConsoleTest, CtrlCInterruptsTheChildAndOtherKeysWait) {
    keys.type("k\x03m");
    EXPECT_EQ(console.run_program(CHILD, child_args({"sleep", "60"}), nullptr).value, 128 + SIGINT);
    EXPECT_EQ(console.read_key(), 'k');
    EXPECT_EQ(console.read_key(), 'm');
}

TEST_F(TerminalConsoleTest, ReadKeyFlushesFirst) {
    screen.put_text("shown before the wait");
    keys.type("\x1b[1;5S");
    EXPECT_EQ(console.read_key(), KEY_SWAP_DISK);
    ASSERT_FALSE(sink.writes.empty());
    EXPECT_NE(sink.writes.back().find("shown before the wait"), std::string::npos);
}

// While the terminal shows the enlarge request a key wait takes no key:
// a letter, an arrow (its scan code too) and the swap key typed then are
// dropped. Once the terminal is big enough and the screen drawn again, the
// wait goes on and the next key is the one it returns.
TEST_F(TerminalConsoleTest, KeysTypedWhileTheTerminalAsksToEnlargeAreDropped) {
    resize_to(60, 20);
    screen.flush();
    ASSERT_TRUE(screen.asks_to_enlarge());
    keys.type("c\x1b[A\x1b[1;5S\r");
    std::thread grower([this] {
        // Once the wait has read the keys: back to 80x25, and a key once the
        // screen is drawn again (each step waits 5 s at most, so that a wait
        // that returned early fails instead of hanging).
        int pending = 1;
        for (int ms = 0; ms < 5000 && pending > 0 && ioctl(keys.fd(), FIONREAD, &pending) == 0; ++ms) usleep(1000);
        const int drawn_before = sink.write_count;
        resize_to(80, 25);
        for (int ms = 0; ms < 5000 && sink.write_count == drawn_before; ++ms) usleep(1000);
        keys.type("y");
    });
    const int key = console.read_key();
    grower.join();
    EXPECT_EQ(key, 'y');
    EXPECT_FALSE(screen.asks_to_enlarge());
}

// Keys typed while a child runs and the terminal asks to be enlarged do
// not wait for the next key wait; Ctrl-C still interrupts the child.
TEST_F(TerminalConsoleTest, KeysTypedDuringAChildWhileAskingToEnlargeAreDropped) {
    resize_to(60, 20);
    screen.flush();
    keys.type("c\x03");
    EXPECT_EQ(console.run_program(CHILD, child_args({"sleep", "60"}), nullptr).value, 128 + SIGINT);
    resize_to(80, 25);
    screen.flush();
    keys.type("y");
    EXPECT_EQ(console.read_key(), 'y');
}

TEST_F(TerminalConsoleTest, ShowDiskSetsTheTitle) {
    sink.writes.clear();
    console.show_disk({'A', 2, 4, ""});
    ASSERT_EQ(sink.writes.size(), 1u);
    EXPECT_EQ(sink.writes[0], "\x1b]0;A: disk 2 of 4\a");
    EXPECT_EQ(title_sequence("a\ab\x1b]0;c\n"), "\x1b]0;ab]0;c\a");  // no way out of the title
}

using TerminalConsoleDeathTest = TerminalConsoleTest;

TEST_F(TerminalConsoleDeathTest, CtrlCAtAKeyWaitEndsTheProgramAsSigint) {
    keys.type("\x03");
    EXPECT_EXIT(console.read_key(), ::testing::KilledBySignal(SIGINT), "");
}

TEST_F(TerminalConsoleDeathTest, EndOfInputAtAKeyWaitEndsWithStatus1) {
    keys.end();
    EXPECT_EXIT(console.read_key(), ::testing::ExitedWithCode(1), "no more input while waiting for a key");
}

// While the terminal asks to be enlarged, Ctrl-C and the end of the input
// still end the program; the keys before them are dropped, not returned.
TEST_F(TerminalConsoleDeathTest, CtrlCAndEndOfInputStillEndTheProgramWhileAskingToEnlarge) {
    resize_to(60, 20);
    screen.flush();
    keys.type("c\r\x03");
    EXPECT_EXIT(console.read_key(), ::testing::KilledBySignal(SIGINT), "");
    keys.type("c\r");
    keys.end();
    EXPECT_EXIT(console.read_key(), ::testing::ExitedWithCode(1), "no more input while waiting for a key");
}

// Standard output sent to a file for the test's length.
class StdoutCapture {
public:
    StdoutCapture() {
        std::fflush(stdout);
        file_ = open(path().c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
        saved_ = dup(STDOUT_FILENO);
        dup2(file_, STDOUT_FILENO);
    }
    ~StdoutCapture() {
        restore();
        close(file_);
    }
    std::string text() {
        restore();
        return read_file(path()).value_or("");
    }

private:
    void restore() {
        if (saved_ < 0) return;
        std::fflush(stdout);
        dup2(saved_, STDOUT_FILENO);
        close(saved_);
        saved_ = -1;
    }
    std::string path() const { return dir_.at("stdout"); }

    const TempDir dir_;
    int file_ = -1;
    int saved_ = -1;
};

TEST(PlainConsole, PrintsAsWrittenAndChildrenShareStdout) {
    InputPipe keys;
    PlainConsole console(keys.fd());
    StdoutCapture out;
    console.print("one\ntwo");
    EXPECT_EQ(console.run_program(CHILD, child_args({"write", "\\nfrom child\\n", "", "3"}), nullptr).value, 3);
    EXPECT_EQ(console.run_program(CHILD, child_args({"signal", "15"}), nullptr).value, 128 + SIGTERM);
    EXPECT_EQ(console.run_program("/nonexistent/term_child", {"term_child"}, nullptr).error, ENOENT);
    console.show_disk({'A', 1, 2, ""});  // stdout is a file: no title
    console.print("end\n");
    EXPECT_EQ(out.text(), "one\ntwo\nfrom child\nend\n");
}

TEST(PlainConsole, ReadsKeysThroughTheDecoder) {
    InputPipe keys;
    PlainConsole console(keys.fd());
    keys.type("\x1b[1;5Sy\x1b[A\r");
    EXPECT_EQ(console.read_key(), KEY_SWAP_DISK);
    EXPECT_EQ(console.read_key(), 'y');
    EXPECT_EQ(console.read_key(), console_extended_key(SCAN_UP));
    EXPECT_EQ(console.read_key(), KEY_ENTER);
}

TEST(PlainConsoleDeathTest, CtrlCAndEndOfInputEndTheProgram) {
    {
        InputPipe keys;
        PlainConsole console(keys.fd());
        keys.type("\x03");
        EXPECT_EXIT(console.read_key(), ::testing::KilledBySignal(SIGINT), "");
    }
    {
        InputPipe keys;
        PlainConsole console(keys.fd());
        keys.end();
        EXPECT_EXIT(console.read_key(), ::testing::ExitedWithCode(1), "no more input");
    }
}

}  // namespace
}  // namespace zarn::test
