#include "platform/terminal/terminal_session.h"

#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>

#include "platform/files/posix_files.h"
#include "platform/terminal/terminal_capabilities.h"
#include "platform/terminal/terminal_resize.h"
#include "screen/text_screen.h"

namespace zarn::host {
namespace {

termios saved_modes{};
volatile sig_atomic_t saved_fd = -1;  // fd whose modes were changed; -1 none
termios raw_modes{};
volatile sig_atomic_t raw_fd = -1;     // fd in raw input now (raw_modes set); -1 none
volatile sig_atomic_t screen_fd = -1;  // fd of the session's screen; -1 no session
volatile sig_atomic_t title_fd = -1;   // fd whose window title was saved; -1 none
void (*last_flush)() = nullptr;
bool handlers_installed = false;
termios launcher_modes{};
int launcher_fd = -1;                  // fd whose modes the launcher kept; -1 none
bool title_variable_set_here = false;  // TITLE_SAVED_VARIABLE is this process's own

constexpr std::array<int, 9> RESTORE_SIGNALS = {
    SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT,
};
std::array<struct sigaction, RESTORE_SIGNALS.size()> previous_actions{};

void on_signal(int sig) {
    const int saved_errno = errno;
    restore_terminal();
    for (size_t i = 0; i < RESTORE_SIGNALS.size(); ++i) {
        if (RESTORE_SIGNALS[i] == sig) sigaction(sig, &previous_actions[i], nullptr);
    }
    errno = saved_errno;
    // The handler runs with SA_NODEFER, so this reaches the previous action
    // (default: end the process) at once.
    raise(sig);
}

void on_continue(int);

// A session still on at a normal end gets its last flush; raw input alone
// is put back too.
void at_normal_exit() {
    end_terminal_session();
    restore_terminal();
}

// Registers the restore for a normal end (atexit) and for the signals that
// end a program; each signal is then passed on to what handled it before,
// normally its default action. Signals found ignored stay ignored. Once per
// process; later calls do nothing. (How this chains with the system's other
// signal handlers: "Signals" in platform/files/posix_files.h.)
void install_restore_handlers() {
    if (handlers_installed) return;
    handlers_installed = true;
    std::atexit(at_normal_exit);
    for (size_t i = 0; i < RESTORE_SIGNALS.size(); ++i) {
        const int sig = RESTORE_SIGNALS[i];
        struct sigaction now {};
        sigaction(sig, nullptr, &now);
        previous_actions[i] = now;
        if (now.sa_handler == SIG_IGN) continue;
        struct sigaction action {};
        action.sa_handler = on_signal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_NODEFER;
        sigaction(sig, &action, nullptr);
    }
    struct sigaction resume {};
    resume.sa_handler = on_continue;
    sigemptyset(&resume.sa_mask);
    resume.sa_flags = SA_RESTART;
    sigaction(SIGCONT, &resume, nullptr);
}

// Whether this process is in a background process group of terminal `fd`,
// its controlling terminal (started by `timeout` without --foreground, or
// with &). One that sets the terminal's modes there is stopped by SIGTTOU,
// its whole group with it, and no one goes on with it; so it leaves the
// modes alone. A terminal that is not the controlling one has no groups.
// Safe in a signal handler.
bool in_background(int fd) {
    const pid_t foreground = tcgetpgrp(fd);
    return foreground != -1 && foreground != getpgrp();
}

// Sets terminal `fd` back to `modes`, but not from a background process
// group (see in_background). Safe in a signal handler.
void put_back_modes(int fd, const termios& modes) {
    if (!in_background(fd)) tcsetattr(fd, TCSANOW, &modes);
}

// Continued after a stop (SIGTSTP, SIGSTOP, then fg): whoever had the
// terminal meanwhile (the shell) left it cooked and echoing, with its own
// lines over the screen. Raw input is put back, when it was on and this
// process is in the foreground, and the whole screen is drawn again at the
// next flush, as after a resize.
void on_continue(int) {
    const int saved_errno = errno;
    const int fd = raw_fd;
    if (fd >= 0 && !in_background(fd)) tcsetattr(fd, TCSANOW, &raw_modes);
    note_terminal_redraw();
    errno = saved_errno;
}

static_assert(SCREEN_ROWS == 25, "the line below the screen is row 26");

// The rows that LINES gave a terminal reporting none when the session
// started (0: none), for the restore, which may run in a signal handler and
// so cannot read the environment.
volatile sig_atomic_t rows_from_environment = 0;

// The screen's end on `fd`: the line below it cleared where the terminal has
// one, then SCREEN_RESET_SEQUENCE. Safe in a signal handler.
void write_screen_reset(int fd) {
    const std::optional<TerminalSize> size = terminal_size(fd);
    const int rows = !size ? 0 : size->rows > 0 ? size->rows : static_cast<int>(rows_from_environment);
    if (rows > SCREEN_ROWS) write_all(fd, LINE_BELOW_CLEAR_SEQUENCE, sizeof LINE_BELOW_CLEAR_SEQUENCE - 1);
    write_all(fd, SCREEN_RESET_SEQUENCE, sizeof SCREEN_RESET_SEQUENCE - 1);
}

// Asks the terminal to grow to at least 80x25 (xterm's window operation;
// terminals that do not take it ignore it) and waits a little for its size
// to say it did. A terminal that gives no size is not asked.
bool ask_to_resize(int fd, TerminalSize size) {
    if (size.columns <= 0 || size.rows <= 0) return false;
    const std::string request = "\x1b[8;" + std::to_string(std::max<int>(size.rows, SCREEN_ROWS)) + ";" +
                                std::to_string(std::max<int>(size.columns, SCREEN_COLUMNS)) + "t";
    write_all(fd, request.data(), request.size());
    const auto limit = std::chrono::steady_clock::now() + std::chrono::milliseconds(RESIZE_WAIT_MS);
    while (std::chrono::steady_clock::now() < limit) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        const std::optional<TerminalSize> now = terminal_size(fd);
        if (now && fits_screen(*now)) return true;
    }
    return false;
}

SessionStart check_screen_terminal(int fd) {
    const std::optional<TerminalSize> reported = isatty(fd) ? terminal_size(fd) : std::nullopt;
    if (!reported) return SessionStart::not_a_terminal;
    const TerminalCapabilities& caps = this_terminal();
    if (!caps.known) return SessionStart::unknown_terminal;
    if (!caps.moves_cursor) return SessionStart::no_cursor_motion;
    const TerminalSize size = size_or_environment(*reported, std::getenv("LINES"), std::getenv("COLUMNS"));
    if (size.columns <= 0 || size.rows <= 0) return SessionStart::size_unknown;
    rows_from_environment = reported->rows > 0 ? 0 : size.rows;
    // Only a terminal that gives its size itself is asked to change it.
    if (!fits_screen(size) && !ask_to_resize(fd, *reported)) return SessionStart::too_small;
    return SessionStart::started;
}

void restore_window_title() {
    const int fd = title_fd;
    if (fd < 0) return;
    title_fd = -1;
    write_all(fd, TITLE_RESTORE_SEQUENCE, sizeof TITLE_RESTORE_SEQUENCE - 1);
}

bool title_saved_by_parent() {
    const char* saved = std::getenv(TITLE_SAVED_VARIABLE);
    return !title_variable_set_here && saved != nullptr && saved[0] != '\0';
}

// The title is back: programs started from now on may save it themselves.
// Not for a signal handler (the environment is not safe there, and the
// process is ending anyway).
void forget_title_variable() {
    if (!title_variable_set_here) return;
    unsetenv(TITLE_SAVED_VARIABLE);
    title_variable_set_here = false;
}

}  // namespace

SessionStart start_terminal_session(int in_fd, int out_fd, void (*flush)()) {
    if (screen_fd >= 0) return SessionStart::started;
    const SessionStart fits = check_screen_terminal(out_fd);
    if (fits != SessionStart::started) return fits;
    install_restore_handlers();
    enter_raw_input(in_fd);
    last_flush = flush;
    screen_fd = out_fd;
    save_window_title(out_fd);
    watch_terminal_resizes();
    return SessionStart::started;
}

std::string session_refusal(SessionStart why, const char* term, int columns, int rows) {
    const std::string advice = "; run it in a terminal such as xterm";
    const bool term_set = term != nullptr && term[0] != '\0';
    const std::string size = std::to_string(columns) + "x" + std::to_string(rows);
    switch (why) {
        case SessionStart::started: return "";
        case SessionStart::not_a_terminal: return "standard output is not a terminal";
        case SessionStart::unknown_terminal:
            if (!term_set) return "TERM is not set" + advice;
            return "TERM=" + std::string(term) + " is unknown to terminfo" + advice;
        case SessionStart::no_cursor_motion:
            return "TERM=" + std::string(term_set ? term : "") + " cannot move the cursor" + advice;
        case SessionStart::size_unknown:
            return "cannot tell the terminal's size (it says " + size + "): set LINES and COLUMNS";
        case SessionStart::too_small:
            return "needs 80x25 or more, the terminal is " + size + ": enlarge it and try again";
    }
    return "";
}

bool start_terminal_session_or_explain(void (*flush)()) {
    const SessionStart why = start_terminal_session(STDIN_FILENO, STDOUT_FILENO, flush);
    if (why == SessionStart::started) return true;
    const TerminalSize size = screen_terminal_size(STDOUT_FILENO).value_or(TerminalSize{});
    const std::string text = session_refusal(why, std::getenv("TERM"), size.columns, size.rows);
    std::fprintf(stderr, "%s: %s\n", program_invocation_short_name, text.c_str());
    return false;
}

void end_terminal_session() {
    if (screen_fd < 0) return;
    if (last_flush != nullptr) last_flush();
    last_flush = nullptr;
    restore_terminal();
    forget_title_variable();
}

bool enter_raw_input(int fd) {
    termios modes{};
    if (!isatty(fd) || tcgetattr(fd, &modes) != 0) return false;
    install_restore_handlers();
    if (saved_fd < 0) {
        saved_modes = modes;
        saved_fd = fd;
    }
    modes.c_iflag &= ~static_cast<tcflag_t>(BRKINT | ICRNL | INLCR | IGNCR | ISTRIP | IXON | PARMRK);
    modes.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    modes.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
    modes.c_cflag |= CS8;
    modes.c_cc[VMIN] = 1;
    modes.c_cc[VTIME] = 0;
    // Kept for SIGCONT; only marked once complete, for the handler.
    raw_fd = -1;
    raw_modes = modes;
    raw_fd = fd;
    return tcsetattr(fd, TCSANOW, &modes) == 0;
}

void leave_raw_input() {
    raw_fd = -1;
    const int fd = saved_fd;
    if (fd < 0) return;
    saved_fd = -1;
    put_back_modes(fd, saved_modes);
}

void restore_terminal() {
    restore_window_title();
    const int out = screen_fd;
    if (out >= 0) {
        screen_fd = -1;
        write_screen_reset(out);
    }
    leave_raw_input();
}

void save_window_title(int fd) {
    if (title_fd >= 0 || title_saved_by_parent() || !isatty(fd)) return;
    install_restore_handlers();
    write_all(fd, TITLE_SAVE_SEQUENCE, sizeof TITLE_SAVE_SEQUENCE - 1);
    title_fd = fd;
    setenv(TITLE_SAVED_VARIABLE, "1", 1);
    title_variable_set_here = true;
}

void keep_launcher_terminal(int fd) { launcher_fd = isatty(fd) && tcgetattr(fd, &launcher_modes) == 0 ? fd : -1; }

void end_launcher_terminal(bool program_killed) {
    if (program_killed && launcher_fd >= 0) put_back_modes(launcher_fd, launcher_modes);
    if (program_killed && isatty(STDOUT_FILENO)) {
        const std::string& leave = this_terminal().line_drawing.leave;
        write_all(STDOUT_FILENO, leave.data(), leave.size());
        write_screen_reset(STDOUT_FILENO);
    }
    restore_window_title();
    forget_title_variable();
}

namespace {
InterruptCleanup interrupt_cleanup = nullptr;
}  // namespace

void set_interrupt_cleanup(InterruptCleanup cleanup) { interrupt_cleanup = cleanup; }

void end_by_interrupt() {
    if (const InterruptCleanup cleanup = interrupt_cleanup; cleanup != nullptr) {
        interrupt_cleanup = nullptr;  // once, whatever it does
        cleanup();
    }
    std::fflush(nullptr);
    restore_terminal();
    std::signal(SIGINT, SIG_DFL);
    sigset_t only_interrupt;
    sigemptyset(&only_interrupt);
    sigaddset(&only_interrupt, SIGINT);
    sigprocmask(SIG_UNBLOCK, &only_interrupt, nullptr);
    raise(SIGINT);
    _exit(128 + SIGINT);
}

void end_at_input_end() {
    std::fflush(nullptr);
    restore_terminal();
    std::fprintf(stderr, "%s: no more input while waiting for a key\n", program_invocation_short_name);
    std::fflush(stderr);
    _exit(1);
}

}  // namespace zarn::host
