#include "platform/terminal/terminal_console.h"

#include <poll.h>
#include <unistd.h>

#include <csignal>
#include <optional>

#include "platform/process/piped_child.h"
#include "platform/terminal/terminal_resize.h"
#include "platform/terminal/terminal_session.h"
#include "platform/terminal/terminal_title.h"
#include "platform/terminal/typed_keys.h"

namespace zarn::host {
namespace {

// The console's part while a child runs: its output into the screen, a
// resize drawn, keys typed meanwhile kept for the next read_key (dropped
// while the terminal asks to be enlarged), each Ctrl-C sent on to the
// child's process group.
class ScreenWatch final : public PipedChildWatch {
public:
    ScreenWatch(TerminalScreen& screen, KeyReader& keys) : screen_(screen), keys_(keys) {}

    void output(std::string_view bytes) override {
        screen_.console_write(bytes);
        screen_.flush();
    }

    std::size_t watch(std::span<pollfd, MAX_WATCHED_BESIDE_OUTPUT> fds) override {
        shown_before_ = !screen_.asks_to_enlarge();
        std::size_t count = 0;
        if (resize_wake_fd() >= 0) fds[count++] = pollfd{resize_wake_fd(), POLLIN, 0};
        if (!keys_.ended()) fds[count++] = pollfd{keys_.fd(), POLLIN, 0};
        return count;
    }

    void woken(std::span<const pollfd> fds, pid_t child) override {
        for (const pollfd& p : fds) {
            if (p.revents == 0) continue;
            if (p.fd == resize_wake_fd()) screen_.flush();
            if (p.fd != keys_.fd()) continue;
            int interrupts = keys_.take_available_input();
            // Keys typed while the terminal asks to be enlarged do not wait
            // for the next key read.
            if (!shown_before_ || screen_.asks_to_enlarge()) interrupts += keys_.drop_buffered_input();
            for (; interrupts > 0; --interrupts) kill(-child, SIGINT);
        }
    }

private:
    TerminalScreen& screen_;
    KeyReader& keys_;
    bool shown_before_ = true;  // the screen showed (no enlarge request) before the wait
};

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

void TerminalConsole::show_disk(const DiskShown& shown) {
    screen_.set_title(disk_title(shown));
    screen_.set_line_below(changer_line(shown));
}

void TerminalConsole::show_missing(std::string_view line) {
    screen_.set_title(std::string(line));
    screen_.set_line_below(std::string(line));
}

HostResult<int> TerminalConsole::run_program(const std::string& host_path, const std::vector<std::string>& argv,
                                             const std::vector<std::string>* environment) {
    screen_.flush();
    ScreenWatch watch(screen_, keys_);
    return run_piped_child(host_path, argv, environment, watch);
}

TerminalConsole& terminal_console() {
    static TerminalConsole console(terminal_screen(), STDIN_FILENO);
    return console;
}

}  // namespace zarn::host
