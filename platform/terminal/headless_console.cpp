#include "platform/terminal/headless_console.h"

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include "platform/files/posix_files.h"
#include "platform/process/child_process.h"
#include "platform/terminal/keyboard_decoder.h"
#include "platform/terminal/screen_log.h"
#include "platform/terminal/terminal_session.h"
#include "platform/terminal/typed_keys.h"

namespace zarn::host {
namespace {

// How often a running child is checked for having ended while its output
// pipe stays open (something it started may hold the pipe after it ends).
constexpr int CHILD_CHECK_MS = 50;

// The most output taken from the pipe once the child has ended.
constexpr int MAX_CHUNKS_AFTER_END = 64;

}  // namespace

int headless_log_fd() {
    static const int fd = inherited_fd(SCREEN_LOG_VARIABLE);
    return fd;
}

void HeadlessConsole::write_screen() {
    const std::string entry = screen_log_entry(screen_);
    write_all(log_fd_, entry.data(), entry.size());
}

int HeadlessConsole::read_key() {
    write_screen();
    const std::optional<int> key = take_typed_key();
    if (!key) note_typed_keys_ran_out();
    if (!key || *key == KEY_CTRL_C) end_by_interrupt();
    return *key;
}

void HeadlessConsole::print(std::string_view text) { screen_.console_write(text); }

void HeadlessConsole::show_disk(char, int, int) {}

int HeadlessConsole::run_program(const std::string& host_path, const std::vector<std::string>& argv,
                                 const std::vector<std::string>* environment) {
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
    // Output until the pipe closes, checking meanwhile whether the child
    // has ended; once it has, what is left in the pipe and no more.
    int status = 0;
    bool ended = false;
    for (int after_end = 0; after_end < MAX_CHUNKS_AFTER_END;) {
        if (!ended) ended = child_has_ended(pid, status);
        pollfd p{output, POLLIN, 0};
        const int ready = poll(&p, 1, ended ? 0 : CHILD_CHECK_MS);
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) {
            if (ended) break;
            continue;
        }
        char chunk[4096];
        const ssize_t n = read(output, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        if (ended) ++after_end;
        screen_.console_write(std::string_view(chunk, static_cast<size_t>(n)));
    }
    close(output);
    if (!ended) status = wait_for_child(pid);
    return exit_status_of(status);
}

}  // namespace zarn::host
