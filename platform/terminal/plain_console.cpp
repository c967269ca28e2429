#include "platform/terminal/plain_console.h"

#include <sys/wait.h>

#include <array>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <optional>

#include "platform/console/output_failure.h"
#include "platform/files/posix_files.h"
#include "platform/process/child_process.h"
#include "platform/terminal/headless_console.h"
#include "platform/terminal/keyboard_decoder.h"
#include "platform/terminal/terminal_session.h"
#include "platform/terminal/terminal_title.h"
#include "platform/terminal/typed_keys.h"

namespace zarn::host {
namespace {

// The program being run, for the signals passed on to it; 0 none.
volatile sig_atomic_t running_program = 0;

// Sent to this program while its program runs, these go on to that program.
// (All the system's signal handlers: "Signals" in platform/files/posix_files.h.)
constexpr std::array<int, 3> PASSED_ON = {SIGINT, SIGTERM, SIGHUP};

// Only what a process sent (kill, timeout: si_code SI_USER, SI_QUEUE,
// SI_TKILL, all <= 0). What the terminal sends (Ctrl-C, a hang-up) goes to
// its whole foreground process group, the program included, which got its
// own: passing it on would give it a second one.
void pass_on(int sig, siginfo_t* info, void*) {
    const pid_t pid = running_program;
    if (pid > 0 && info != nullptr && info->si_code <= 0) kill(pid, sig);
}

}  // namespace

void PlainConsole::flush() { std::fflush(stdout); }

int PlainConsole::read_key() {
    std::fflush(stdout);
    const std::optional<int> typed = take_typed_key();
    if (typed && *typed == KEY_CTRL_C) end_by_interrupt();
    if (typed) return *typed;
    // Headless, no key comes from anywhere else, and nothing waits for one.
    if (headless_log_fd() >= 0) {
        note_typed_keys_ran_out();
        end_by_interrupt();
    }
    const bool raw = isatty(keys_.fd()) != 0;
    if (raw) enter_raw_input(keys_.fd());
    const int key = keys_.read_key();
    if (raw) leave_raw_input();
    if (key == KEY_CTRL_C) end_by_interrupt();
    if (key == KEY_INPUT_ENDED) end_at_input_end();
    return key;
}

void PlainConsole::print(std::string_view text) {
    errno = 0;
    const bool written = std::fwrite(text.data(), 1, text.size(), stdout) == text.size() && std::fflush(stdout) == 0;
    // With no terminal, standard output is what the run leaves: its loss is
    // said (by dos, at the end).
    if (!written && headless_log_fd() >= 0) report_output_failure(errno != 0 ? errno : EIO);
}

namespace {

void set_title(const std::string& title) {
    if (headless_log_fd() >= 0 || !isatty(STDOUT_FILENO)) return;
    save_window_title(STDOUT_FILENO);
    const std::string sequence = title_sequence(title);
    std::fwrite(sequence.data(), 1, sequence.size(), stdout);
    std::fflush(stdout);
}

}  // namespace

void PlainConsole::show_disk(const DiskShown& shown) { set_title(disk_title(shown)); }

void PlainConsole::show_missing(std::string_view line) {
    if (headless_log_fd() >= 0) return say_once_on_stderr(missing_said_, line);
    set_title(std::string(line));
}

HostResult<int> PlainConsole::run_program(const std::string& host_path, const std::vector<std::string>& argv,
                                          const std::vector<std::string>* environment) {
    std::fflush(stdout);
    std::fflush(stderr);
    // As system() does, the terminal's Ctrl-\ is for the program alone while
    // it runs; SIGINT, SIGTERM and SIGHUP that a process sends to this one go
    // on to it (see pass_on), and this one waits for it to end. The program
    // gets the default actions back. The signals wait while the program
    // starts, so none comes before its pid is known.
    struct sigaction old_quit {};
    std::array<struct sigaction, PASSED_ON.size()> old_actions{};
    HostResult<pid_t> started = HostError{ECHILD};
    {
        const SignalsHeld held;
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        sigemptyset(&ignore.sa_mask);
        sigaction(SIGQUIT, &ignore, &old_quit);
        for (size_t i = 0; i < PASSED_ON.size(); ++i) {
            sigaction(PASSED_ON[i], nullptr, &old_actions[i]);
            // Ignored when this program started (a background job, nohup):
            // it stays so, and is not passed on.
            if (old_actions[i].sa_handler == SIG_IGN) continue;
            struct sigaction forward {};
            forward.sa_sigaction = pass_on;
            sigemptyset(&forward.sa_mask);
            forward.sa_flags = SA_SIGINFO | SA_RESTART;
            sigaction(PASSED_ON[i], &forward, nullptr);
        }

        ChildSetup setup;
        setup.environment = environment;
        started = start_child(host_path, argv, setup);
        running_program = started.ok() ? started.value : 0;
    }
    const int wait_status = started.ok() ? wait_for_child(started.value) : 0;
    ended_by_signal_ = started.ok() && wait_status != CHILD_LOST && WIFSIGNALED(wait_status);

    {
        const SignalsHeld held;
        running_program = 0;
        for (size_t i = 0; i < PASSED_ON.size(); ++i) sigaction(PASSED_ON[i], &old_actions[i], nullptr);
        sigaction(SIGQUIT, &old_quit, nullptr);
    }
    if (!started.ok()) return HostError{started.error};
    return exit_status_of(wait_status);
}

}  // namespace zarn::host
