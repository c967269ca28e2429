#include "platform/terminal/terminal_session.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <thread>

#include "platform/terminal/terminal_screen.h"

namespace zarn::test {
namespace {

using namespace zarn::host;

const std::string DEMO = TERM_DEMO_PATH;

// What set_video_mode(3) writes first.
const std::string SCREEN_SETUP = "\x1b[0m\x1b[2J\x1b[1;25r\x1b[H";
const std::string SCREEN_RESET = SCREEN_RESET_SEQUENCE;
const std::string TITLE_SAVE = TITLE_SAVE_SEQUENCE;
const std::string TITLE_RESTORE = TITLE_RESTORE_SEQUENCE;

// A terminal type for the tests, whatever the environment they run in
// gives: one that moves the cursor.
const char* const TEST_TERM = "xterm-256color";

// An environment variable as a test wants it while it runs (null: unset),
// and back afterwards.
class ScopedVariable {
public:
    ScopedVariable(const char* name, const char* value) : name_(name) {
        if (const char* before = std::getenv(name)) before_ = before;
        had_ = std::getenv(name) != nullptr;
        if (value != nullptr) setenv(name, value, 1);
        else unsetenv(name);
    }
    ~ScopedVariable() {
        if (had_) setenv(name_.c_str(), before_.c_str(), 1);
        else unsetenv(name_.c_str());
    }
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;

private:
    std::string name_;
    std::string before_;
    bool had_ = false;
};

// TERM as a test wants it while it runs, and back afterwards.
class ScopedTerm : public ScopedVariable {
public:
    explicit ScopedTerm(const char* value) : ScopedVariable("TERM", value) {}
};

// A pseudo-terminal of the given size, in the modes a fresh one has (a
// cooked terminal with echo).
class Pty {
public:
    Pty(int columns, int rows) {
        winsize size{};
        size.ws_col = static_cast<unsigned short>(columns);
        size.ws_row = static_cast<unsigned short>(rows);
        if (openpty(&master_, &slave_, nullptr, nullptr, &size) != 0) ADD_FAILURE() << "openpty";
    }
    ~Pty() {
        close(master_);
        close(slave_);
    }
    Pty(const Pty&) = delete;
    Pty& operator=(const Pty&) = delete;

    int slave() const { return slave_; }
    void resize(int columns, int rows) const {
        winsize size{};
        size.ws_col = static_cast<unsigned short>(columns);
        size.ws_row = static_cast<unsigned short>(rows);
        ioctl(master_, TIOCSWINSZ, &size);
    }
    termios modes() const {
        termios t{};
        tcgetattr(slave_, &t);
        return t;
    }
    // What has been written to the terminal so far.
    std::string output() const {
        std::string all;
        char chunk[4096];
        pollfd p{master_, POLLIN, 0};
        while (poll(&p, 1, 50) > 0) {
            const ssize_t n = read(master_, chunk, sizeof chunk);
            if (n <= 0) break;
            all.append(chunk, static_cast<size_t>(n));
        }
        return all;
    }

private:
    int master_ = -1;
    int slave_ = -1;
};

bool same_modes(const termios& a, const termios& b) {
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag && a.c_lflag == b.c_lflag &&
           std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

bool raw_key_input(const termios& t) {
    return (t.c_lflag & (ECHO | ICANON | ISIG | IEXTEN)) == 0 && (t.c_iflag & (ICRNL | IXON)) == 0 &&
           t.c_cc[VMIN] == 1 && (t.c_oflag & OPOST) != 0;
}

// The screen the session's last flush brings up to date.
TerminalScreen* screen_to_flush = nullptr;
void flush_screen() {
    if (screen_to_flush != nullptr) screen_to_flush->flush();
}

TEST(TerminalSession, DoesNotStartWithoutATerminalOfAtLeast80x25AndChangesNothing) {
    enum Output { pipe_end, dev_null, pty };
    struct Case {
        const char* what;
        Output output;
        int columns, rows;
        const char* term;
        SessionStart result;
        const char* sent;  // to the terminal: only the request to resize, when it has a size
    };
    const Case cases[] = {
        {"a pipe", pipe_end, 0, 0, TEST_TERM, SessionStart::not_a_terminal, ""},
        {"/dev/null", dev_null, 0, 0, TEST_TERM, SessionStart::not_a_terminal, ""},
        {"80x24", pty, 80, 24, TEST_TERM, SessionStart::too_small, "\x1b[8;25;80t"},
        {"79x25", pty, 79, 25, TEST_TERM, SessionStart::too_small, "\x1b[8;25;80t"},
        {"120x20: only the rows grow", pty, 120, 20, TEST_TERM, SessionStart::too_small, "\x1b[8;25;120t"},
        {"0x0 (size unknown)", pty, 0, 0, TEST_TERM, SessionStart::size_unknown, ""},
        {"80x0 (rows unknown)", pty, 80, 0, TEST_TERM, SessionStart::size_unknown, ""},
        {"TERM=dumb", pty, 80, 25, "dumb", SessionStart::no_cursor_motion, ""},
        {"TERM unknown", pty, 80, 25, "no-such-terminal-type", SessionStart::unknown_terminal, ""},
        {"TERM empty", pty, 80, 25, "", SessionStart::unknown_terminal, ""},
        {"TERM unset", pty, 80, 25, nullptr, SessionStart::unknown_terminal, ""},
        {"TERM=dumb on a pipe: the output first", pipe_end, 0, 0, "dumb", SessionStart::not_a_terminal, ""},
    };
    const ScopedVariable no_lines("LINES", nullptr);
    const ScopedVariable no_columns("COLUMNS", nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScopedTerm term(c.term);
        Pty keys(80, 25);
        Pty screen_pty(c.columns, c.rows);
        int fds[2] = {-1, -1};
        int out = screen_pty.slave();
        if (c.output == pipe_end) {
            ASSERT_EQ(pipe(fds), 0);
            out = fds[1];
        } else if (c.output == dev_null) {
            out = open("/dev/null", O_WRONLY);
        }
        const termios before = keys.modes();
        EXPECT_EQ(start_terminal_session(keys.slave(), out, flush_screen), c.result);
        EXPECT_TRUE(same_modes(keys.modes(), before)) << "key input changed";
        end_terminal_session();  // no session: no restore to write
        restore_terminal();
        if (c.output == pipe_end) {
            close(fds[1]);
            char byte;
            EXPECT_EQ(read(fds[0], &byte, 1), 0) << "something was written";
            close(fds[0]);
        } else if (c.output == dev_null) {
            close(out);
        } else {
            EXPECT_EQ(screen_pty.output(), c.sent);
        }
    }
}

// A terminal that takes the request to resize: the session starts once its
// size has come.
TEST(TerminalSession, StartsWhenTheTerminalResizesItselfOnRequest) {
    ScopedTerm term(TEST_TERM);
    Pty terminal(80, 24);
    std::thread resizer([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        terminal.resize(80, 25);
    });
    EXPECT_EQ(start_terminal_session(terminal.slave(), terminal.slave(), nullptr), SessionStart::started);
    resizer.join();
    end_terminal_session();
    EXPECT_EQ(terminal.output(), "\x1b[8;25;80t" + TITLE_SAVE + TITLE_RESTORE + SCREEN_RESET);
}

// A pseudo-terminal that reports 0x0 takes its size from LINES and COLUMNS;
// one that reports its size is never overruled by them. One of more than 25
// rows by LINES gets the line below the screen cleared at the end too.
TEST(TerminalSession, SizeUnreportedComesFromLinesAndColumns) {
    const std::string LINE_BELOW_CLEAR = LINE_BELOW_CLEAR_SEQUENCE;
    const std::string ended = TITLE_SAVE + TITLE_RESTORE + SCREEN_RESET;
    struct Case {
        const char* what;
        int columns, rows;
        const char* lines;
        const char* env_columns;
        SessionStart result;
        std::string sent;
    };
    const Case cases[] = {
        {"0x0, LINES=25 COLUMNS=80", 0, 0, "25", "80", SessionStart::started, ended},
        {"0x0, LINES=30 COLUMNS=80", 0, 0, "30", "80", SessionStart::started,
         TITLE_SAVE + TITLE_RESTORE + LINE_BELOW_CLEAR + SCREEN_RESET},
        {"0x0, LINES=24 COLUMNS=80: too small, and not asked to resize", 0, 0, "24", "80", SessionStart::too_small, ""},
        {"0x0, only LINES", 0, 0, "25", nullptr, SessionStart::size_unknown, ""},
        {"0x0, LINES not a number", 0, 0, "25x", "80", SessionStart::size_unknown, ""},
        {"80x24 reported: LINES=25 does not overrule it", 80, 24, "25", "80", SessionStart::too_small, "\x1b[8;25;80t"},
    };
    ScopedTerm term(TEST_TERM);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const ScopedVariable lines("LINES", c.lines);
        const ScopedVariable columns("COLUMNS", c.env_columns);
        Pty terminal(c.columns, c.rows);
        EXPECT_EQ(start_terminal_session(terminal.slave(), terminal.slave(), nullptr), c.result);
        end_terminal_session();
        EXPECT_EQ(terminal.output(), c.sent);
    }
}

TEST(TerminalSize, EachSideReportedAsZeroFromTheEnvironment) {
    struct Case {
        TerminalSize reported;
        const char* lines;
        const char* columns;
        TerminalSize result;
    };
    const Case cases[] = {
        {{0, 0}, "25", "80", {80, 25}},
        {{0, 0}, nullptr, nullptr, {0, 0}},
        {{132, 0}, "50", "80", {132, 50}},
        {{0, 43}, "50", "100", {100, 43}},
        {{90, 30}, "25", "80", {90, 30}},
        {{0, 0}, "", "0", {0, 0}},
        {{0, 0}, "-25", "+80", {0, 0}},
        {{0, 0}, "25 ", "80x", {0, 0}},
        {{0, 0}, "99999999999999999999", "80", {80, 0}},
    };
    for (const Case& c : cases) {
        const TerminalSize size = size_or_environment(c.reported, c.lines, c.columns);
        EXPECT_EQ(size.columns, c.result.columns) << c.reported.columns << "x" << c.reported.rows;
        EXPECT_EQ(size.rows, c.result.rows) << c.reported.columns << "x" << c.reported.rows;
    }
}

TEST(TerminalSession, RefusalsSayWhatIsWrongInOneLine) {
    struct Case {
        SessionStart why;
        const char* term;
        int columns, rows;
        const char* says;
    };
    const Case cases[] = {
        {SessionStart::not_a_terminal, "xterm", 0, 0, "standard output is not a terminal"},
        {SessionStart::no_cursor_motion, "dumb", 80, 25,
         "TERM=dumb cannot move the cursor; run it in a terminal such as xterm"},
        {SessionStart::unknown_terminal, "vt999", 80, 25,
         "TERM=vt999 is unknown to terminfo; run it in a terminal such as xterm"},
        {SessionStart::unknown_terminal, nullptr, 80, 25, "TERM is not set; run it in a terminal such as xterm"},
        {SessionStart::unknown_terminal, "", 80, 25, "TERM is not set; run it in a terminal such as xterm"},
        {SessionStart::too_small, "xterm", 80, 24,
         "needs 80x25 or more, the terminal is 80x24: enlarge it and try again"},
        {SessionStart::size_unknown, "xterm", 0, 0,
         "cannot tell the terminal's size (it says 0x0): set LINES and COLUMNS"},
        {SessionStart::size_unknown, "xterm", 0, 24,
         "cannot tell the terminal's size (it says 0x24): set LINES and COLUMNS"},
        {SessionStart::too_small, "xterm", 132, 10,
         "needs 80x25 or more, the terminal is 132x10: enlarge it and try again"},
    };
    for (const Case& c : cases) {
        const std::string says = session_refusal(c.why, c.term, c.columns, c.rows);
        EXPECT_EQ(says, c.says);
        // The installer's line fits in a terminal of 80 columns.
        EXPECT_LE(std::string("install: ").size() + says.size(), 79u) << says;
    }
}

// The terminal's modes while the session is on and after, and every byte
// the terminal gets: nothing at the start, the screen from set_video_mode(3)
// on, and at the end the last flush, then the restore, once.
TEST(TerminalSession, RawKeysWhileOnAndTheRestoreAfterTheLastFlushAtTheEnd) {
    ScopedTerm term(TEST_TERM);
    for (const int rows : {25, 50}) {
        SCOPED_TRACE(rows);
        Pty terminal(80, rows);
        const termios before = terminal.modes();
        ASSERT_FALSE(raw_key_input(before));
        FdOutput out(terminal.slave());
        TerminalScreen screen(out, TerminalStyle{true, false});
        screen_to_flush = &screen;

        ASSERT_EQ(start_terminal_session(terminal.slave(), terminal.slave(), flush_screen), SessionStart::started);
        EXPECT_TRUE(raw_key_input(terminal.modes()));
        EXPECT_EQ(terminal.output(), TITLE_SAVE);
        EXPECT_EQ(start_terminal_session(terminal.slave(), terminal.slave(), flush_screen), SessionStart::started);

        screen.set_video_mode(3);
        screen.flush();
        EXPECT_EQ(terminal.output().rfind(SCREEN_SETUP, 0), 0u);
        screen.set_text_position(12, 30);
        screen.put_text("LAST");  // not flushed by hand

        end_terminal_session();
        EXPECT_TRUE(same_modes(terminal.modes(), before));
        const std::string end = terminal.output();
        EXPECT_EQ(end.rfind("\x1b[12;30HLAST", 0), 0u) << end;
        // Below a taller screen the changer's row is blanked first.
        const std::string reset = (rows > 25 ? std::string(LINE_BELOW_CLEAR_SEQUENCE) : "") + SCREEN_RESET;
        ASSERT_GE(end.size(), reset.size());
        EXPECT_EQ(end.substr(end.size() - reset.size()), reset) << "restore not last";
        EXPECT_EQ(end.find(SCREEN_RESET), end.size() - SCREEN_RESET.size()) << "restore twice";
        EXPECT_EQ(end.find(TITLE_RESTORE), end.size() - reset.size() - TITLE_RESTORE.size()) << end;

        end_terminal_session();
        restore_terminal();
        EXPECT_EQ(terminal.output(), "");
        screen_to_flush = nullptr;
    }
}

// However the process ends with a session on, the terminal gets its modes
// back and the restore as the last bytes; an end through the exit handlers
// flushes the screen first, an end by a signal has no time to.
TEST(TerminalSessionDeathTest, EveryWayOutRestoresTheTerminal) {
    struct Case {
        const char* what;
        void (*end)();
        std::function<bool(int)> ended;
        const char* says;
        bool last_flush;
    };
    const Case cases[] = {
        {"return from main", [] { std::exit(0); }, ::testing::ExitedWithCode(0), "", true},
        {"SIGTERM", [] { raise(SIGTERM); }, ::testing::KilledBySignal(SIGTERM), "", false},
        {"SIGHUP", [] { raise(SIGHUP); }, ::testing::KilledBySignal(SIGHUP), "", false},
        {"abort", [] { std::abort(); }, ::testing::KilledBySignal(SIGABRT), "", false},
        {"Ctrl-C at a key wait", end_by_interrupt, ::testing::KilledBySignal(SIGINT), "", false},
        {"input ended at a key wait", end_at_input_end, ::testing::ExitedWithCode(1),
         "no more input while waiting for a key", false},
    };
    ScopedTerm term(TEST_TERM);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Pty terminal(80, 25);
        const termios before = terminal.modes();
        EXPECT_EXIT(
            {
                FdOutput out(terminal.slave());
                TerminalScreen screen(out, TerminalStyle{true, false});
                screen_to_flush = &screen;
                if (start_terminal_session(terminal.slave(), terminal.slave(), flush_screen) != SessionStart::started) {
                    _exit(99);
                }
                screen.set_video_mode(3);
                screen.flush();
                screen.put_text("unflushed");
                c.end();
            },
            c.ended, c.says);
        EXPECT_TRUE(same_modes(terminal.modes(), before));
        const std::string shown = terminal.output();
        EXPECT_EQ(shown.rfind(TITLE_SAVE + SCREEN_SETUP, 0), 0u);
        ASSERT_GE(shown.size(), TITLE_RESTORE.size() + SCREEN_RESET.size());
        EXPECT_EQ(shown.substr(shown.size() - SCREEN_RESET.size() - TITLE_RESTORE.size()),
                  TITLE_RESTORE + SCREEN_RESET);
        EXPECT_EQ(shown.find("unflushed") != std::string::npos, c.last_flush) << shown;
    }
}

// term_demo, which starts and ends its session as the installer does, in a
// pseudo-terminal of its own.
struct DemoRun {
    std::string shown;
    int status = -1;
};

// Runs term_demo on a pty of `columns` x `rows`; once it shows `prompt`
// (when given), types `key`.
DemoRun run_demo(int columns, int rows, const std::string& prompt, const std::string& key) {
    DemoRun run;
    winsize size{};
    size.ws_col = static_cast<unsigned short>(columns);
    size.ws_row = static_cast<unsigned short>(rows);
    int master = -1;
    const pid_t pid = forkpty(&master, nullptr, nullptr, &size);
    if (pid < 0) return run;
    if (pid == 0) {
        setenv("TERM", TEST_TERM, 1);
        execl(DEMO.c_str(), "term_demo", static_cast<char*>(nullptr));
        _exit(127);
    }
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    bool typed = prompt.empty();
    while (std::chrono::steady_clock::now() < limit) {
        pollfd p{master, POLLIN, 0};
        if (poll(&p, 1, 100) <= 0) continue;
        char chunk[4096];
        const ssize_t n = read(master, chunk, sizeof chunk);
        if (n <= 0) break;  // EIO once the program's side is closed
        run.shown.append(chunk, static_cast<size_t>(n));
        if (!typed && run.shown.find(prompt) != std::string::npos) {
            typed = write(master, key.data(), key.size()) == static_cast<ssize_t>(key.size());
        }
    }
    close(master);
    int status = 0;
    if (waitpid(pid, &status, 0) == pid && WIFEXITED(status)) run.status = WEXITSTATUS(status);
    return run;
}

// A terminal that stays too small: asked to resize, then one line with its
// size, and nothing else.
TEST(TerminalSessionProgram, TooSmallATerminalIsAskedToResizeThenGetsOneLine) {
    const DemoRun run = run_demo(80, 24, "", "");
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.shown,
              "\x1b[8;25;80tterm_demo: needs 80x25 or more, the terminal is 80x24: enlarge it and try again\r\n");
}

TEST(TerminalSessionProgram, NothingBeforeTheScreenAndTheRestoreAfterItsLastFlush) {
    const DemoRun run = run_demo(80, 25, "ready", "x");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.shown.rfind(TITLE_SAVE + SCREEN_SETUP, 0), 0u) << run.shown;
    // Blank cells are not sent: the words of "drawn at exit" come one by one.
    const std::size_t drawn = run.shown.find("exit", run.shown.find("drawn"));
    const std::size_t reset = run.shown.find(SCREEN_RESET);
    ASSERT_NE(drawn, std::string::npos) << run.shown;
    EXPECT_EQ(reset, run.shown.size() - SCREEN_RESET.size()) << run.shown;
    EXPECT_LT(drawn, reset);
}

}  // namespace
}  // namespace zarn::test
