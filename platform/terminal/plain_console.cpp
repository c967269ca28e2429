#include "platform/terminal/plain_console.h"

#include <csignal>
#include <cstdio>

#include "platform/terminal/keyboard_decoder.h"
#include "platform/process/child_process.h"
#include "platform/terminal/terminal_session.h"
#include "platform/terminal/terminal_title.h"

namespace zarn::host {

void PlainConsole::flush() { std::fflush(stdout); }

int PlainConsole::read_key() {
    std::fflush(stdout);
    const bool raw = isatty(keys_.fd()) != 0;
    if (raw) enter_raw_input(keys_.fd());
    const int key = keys_.read_key();
    if (raw) leave_raw_input();
    if (key == KEY_CTRL_C) end_by_interrupt();
    if (key == KEY_INPUT_ENDED) end_at_input_end();
    return key;
}

void PlainConsole::print(std::string_view text) {
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
}

void PlainConsole::show_disk(char drive_letter, int disk, int disk_count) {
    if (!isatty(STDOUT_FILENO)) return;
    const std::string sequence = title_sequence(disk_title(drive_letter, disk, disk_count));
    std::fwrite(sequence.data(), 1, sequence.size(), stdout);
    std::fflush(stdout);
}

int PlainConsole::run_program(const std::string& host_path, const std::vector<std::string>& argv,
                              const std::vector<std::string>* environment) {
    std::fflush(stdout);
    std::fflush(stderr);
    // As system() does: while the child runs, the terminal's Ctrl-C (and
    // Ctrl-\) is for the child alone; it gets the default actions back.
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    struct sigaction old_interrupt {};
    struct sigaction old_quit {};
    sigaction(SIGINT, &ignore, &old_interrupt);
    sigaction(SIGQUIT, &ignore, &old_quit);

    ChildSetup setup;
    setup.environment = environment;
    const pid_t pid = start_child(host_path, argv, setup);
    const int status = pid < 0 ? -1 : exit_status_of(wait_for_child(pid));

    sigaction(SIGINT, &old_interrupt, nullptr);
    sigaction(SIGQUIT, &old_quit, nullptr);
    return status;
}

}  // namespace zarn::host
