#include "platform/terminal/terminal_console.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <optional>
#include <poll.h>
#include <unistd.h>

#include "platform/terminal/keyboard_decoder.h"
#include "platform/process/child_process.h"
#include "platform/terminal/terminal_resize.h"
#include "platform/terminal/terminal_session.h"
#include "platform/terminal/terminal_title.h"
#include "platform/terminal/typed_keys.h"

namespace zarn::host {
namespace {

// How often a running child is checked for having ended while its output
// pipe stays open (something it started may hold the pipe after it ends).
constexpr int CHILD_CHECK_MS = 50;

// The most output taken from the pipe once the child has ended.
constexpr int MAX_CHUNKS_AFTER_END = 64;

// Reads one chunk of the child's output into the screen. False at the end
// of the pipe (or an error); true when something came or nothing was there.
bool take_output(int fd, TerminalScreen& screen) {
    char chunk[4096];
    for (;;) {
        const ssize_t n = read(fd, chunk, sizeof chunk);
        if (n > 0) {
            screen.console_write(std::string_view(chunk, static_cast<size_t>(n)));
            screen.flush();
            return true;
        }
        if (n < 0 && errno == EINTR) continue;
        return n < 0 && errno == EAGAIN;
    }
}

}  // namespace

void TerminalConsole::flush() { screen_.flush(); }

int TerminalConsole::read_key() {
    keys_.wake_on(resize_wake_fd());
    for (;;) {
        // A resize wakes the wait; the flush draws the screen for the new size.
        screen_.flush();
        // Keys typed ahead by the launcher come first, once the screen they
        // answer shows.
        if (!screen_.asks_to_enlarge()) {
            if (const std::optional<int> typed = take_typed_key()) {
                if (*typed == KEY_CTRL_C) end_by_interrupt();
                return *typed;
            }
        }
        // What is typed while the terminal asks to be enlarged answers a
        // screen the user cannot see: it is dropped.
        const int key = screen_.asks_to_enlarge() ? keys_.drop_input_until_woken() : keys_.read_key();
        if (key == KEY_CTRL_C) end_by_interrupt();
        if (key == KEY_INPUT_ENDED) end_at_input_end();
        if (key == KEY_WOKEN) continue;
        // A resize that came with the key is drawn now; a key typed as the
        // terminal shrank is dropped too.
        screen_.flush();
        if (!screen_.asks_to_enlarge()) return key;
    }
}

void TerminalConsole::print(std::string_view text) {
    screen_.console_write(text);
    screen_.flush();
}

void TerminalConsole::show_disk(char drive_letter, int disk, int disk_count) {
    screen_.set_title(disk_title(drive_letter, disk, disk_count));
    screen_.set_line_below(changer_line(drive_letter, disk, disk_count));
}

int TerminalConsole::run_program(const std::string& host_path, const std::vector<std::string>& argv,
                                 const std::vector<std::string>* environment) {
    screen_.flush();
    int pipe_fds[2];
    if (pipe2(pipe_fds, O_CLOEXEC) != 0) return -1;
    const int output = pipe_fds[0];

    ChildSetup setup;
    setup.output_fd = pipe_fds[1];
    setup.null_input = true;
    setup.own_group = true;
    setup.environment = environment;
    const pid_t pid = start_child(host_path, argv, setup);
    close(pipe_fds[1]);
    if (pid < 0) {
        close(output);
        return -1;
    }
    fcntl(output, F_SETFL, fcntl(output, F_GETFL) | O_NONBLOCK);

    bool output_open = true;
    int status = 0;
    for (;;) {
        if (child_has_ended(pid, status)) break;
        pollfd watched[3];
        nfds_t count = 0;
        int output_slot = -1;
        int keys_slot = -1;
        int resize_slot = -1;
        if (resize_wake_fd() >= 0) {
            resize_slot = static_cast<int>(count);
            watched[count++] = pollfd{resize_wake_fd(), POLLIN, 0};
        }
        if (output_open) {
            output_slot = static_cast<int>(count);
            watched[count++] = pollfd{output, POLLIN, 0};
        }
        if (!keys_.ended()) {
            keys_slot = static_cast<int>(count);
            watched[count++] = pollfd{keys_.fd(), POLLIN, 0};
        }
        const int ready = poll(watched, count, CHILD_CHECK_MS);
        if (ready <= 0) continue;
        const bool shown_before = !screen_.asks_to_enlarge();
        if (resize_slot >= 0 && watched[resize_slot].revents != 0) screen_.flush();
        if (output_slot >= 0 && watched[output_slot].revents != 0) {
            output_open = take_output(output, screen_);
        }
        if (keys_slot >= 0 && watched[keys_slot].revents != 0) {
            int interrupts = keys_.take_available_input();
            // Keys typed while the terminal asks to be enlarged do not wait
            // for the next key read.
            if (!shown_before || screen_.asks_to_enlarge()) interrupts += keys_.drop_buffered_input();
            for (; interrupts > 0; --interrupts) kill(-pid, SIGINT);
        }
    }
    // What the child wrote just before it ended.
    for (int i = 0; output_open && i < MAX_CHUNKS_AFTER_END; ++i) {
        pollfd p{output, POLLIN, 0};
        if (poll(&p, 1, 0) <= 0) break;
        output_open = take_output(output, screen_);
    }
    close(output);
    return exit_status_of(status);
}

TerminalConsole& terminal_console() {
    static TerminalConsole console(terminal_screen(), STDIN_FILENO);
    return console;
}

}  // namespace zarn::host
