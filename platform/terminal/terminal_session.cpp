#include "platform/terminal/terminal_session.h"

#include <array>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include "platform/files/posix_files.h"
#include "screen/text_screen.h"

namespace zarn::host {
namespace {

termios saved_modes{};
volatile sig_atomic_t saved_fd = -1;     // fd whose modes were changed; -1 none
volatile sig_atomic_t screen_fd = -1;    // fd of the session's screen; -1 no session
void (*last_flush)() = nullptr;
bool handlers_installed = false;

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

// A session still on at a normal end gets its last flush; raw input alone
// is put back too.
void at_normal_exit() {
    end_terminal_session();
    restore_terminal();
}

// Registers the restore for a normal end (atexit) and for the signals that
// end a program; each signal is then passed on to what handled it before,
// normally its default action. Signals found ignored stay ignored. Once per
// process; later calls do nothing.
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
}

SessionStart check_screen_terminal(int fd) {
    winsize size{};
    if (!isatty(fd) || ioctl(fd, TIOCGWINSZ, &size) != 0) return SessionStart::not_a_terminal;
    if (size.ws_col < SCREEN_COLUMNS || size.ws_row < SCREEN_ROWS) return SessionStart::too_small;
    return SessionStart::started;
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
    return SessionStart::started;
}

void end_terminal_session() {
    if (screen_fd < 0) return;
    if (last_flush != nullptr) last_flush();
    last_flush = nullptr;
    restore_terminal();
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
    return tcsetattr(fd, TCSANOW, &modes) == 0;
}

void leave_raw_input() {
    const int fd = saved_fd;
    if (fd < 0) return;
    saved_fd = -1;
    tcsetattr(fd, TCSANOW, &saved_modes);
}

void restore_terminal() {
    const int out = screen_fd;
    if (out >= 0) {
        screen_fd = -1;
        write_all(out, SCREEN_RESET_SEQUENCE, sizeof SCREEN_RESET_SEQUENCE - 1);
    }
    leave_raw_input();
}

void end_by_interrupt() {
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
