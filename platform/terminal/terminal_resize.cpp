#include "platform/terminal/terminal_resize.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>

namespace zarn::host {
namespace {

volatile sig_atomic_t resized = 0;
int wake_pipe[2] = {-1, -1};

void on_resize(int) { note_terminal_redraw(); }

}  // namespace

void note_terminal_redraw() {
    if (wake_pipe[1] < 0) return;
    const int saved_errno = errno;
    resized = 1;
    const char byte = 0;
    // A full pipe already wakes the waiter.
    [[maybe_unused]] const ssize_t n = write(wake_pipe[1], &byte, 1);
    errno = saved_errno;
}

std::optional<TerminalSize> terminal_size(int fd) {
    winsize size{};
    if (ioctl(fd, TIOCGWINSZ, &size) != 0) return std::nullopt;
    return TerminalSize{size.ws_col, size.ws_row};
}

TerminalSize size_or_environment(TerminalSize reported, const char* lines, const char* columns) {
    const auto positive = [](const char* value) {
        if (value == nullptr || value[0] < '1' || value[0] > '9') return 0;
        char* end = nullptr;
        errno = 0;
        const long n = std::strtol(value, &end, 10);
        return errno == 0 && *end == '\0' && n <= 9999 ? static_cast<int>(n) : 0;
    };
    if (reported.rows <= 0) reported.rows = positive(lines);
    if (reported.columns <= 0) reported.columns = positive(columns);
    return reported;
}

std::optional<TerminalSize> screen_terminal_size(int fd) {
    const std::optional<TerminalSize> size = terminal_size(fd);
    if (!size) return std::nullopt;
    return size_or_environment(*size, std::getenv("LINES"), std::getenv("COLUMNS"));
}

// The only SIGWINCH handler of the process (all the system's signal
// handlers: "Signals" in platform/files/posix_files.h).
void watch_terminal_resizes() {
    if (wake_pipe[0] >= 0) return;
    if (pipe2(wake_pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        wake_pipe[0] = wake_pipe[1] = -1;
        return;
    }
    struct sigaction action {};
    action.sa_handler = on_resize;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGWINCH, &action, nullptr);
}

int resize_wake_fd() { return wake_pipe[0]; }

bool take_terminal_resize() {
    if (wake_pipe[0] < 0) return false;
    // Cleared before the pipe is drained: a resize in between leaves a byte
    // behind or is drained here, so none is lost.
    bool was = resized != 0;
    resized = 0;
    char drained[64];
    while (read(wake_pipe[0], drained, sizeof drained) > 0) was = true;
    return was;
}

}  // namespace zarn::host
