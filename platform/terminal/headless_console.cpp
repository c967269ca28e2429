/*
 * Keeps a program's screen in a CellScreen and turns it into log text at each key wait. Text the
 * program prints and bytes a child sends through its pipe both go through console_write into the
 * same cells, in the order they arrive. A screen that no key wait follows reaches the log only
 * when write_screen is called for it.
 */
#include "platform/terminal/headless_console.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>

#include "platform/console/output_failure.h"
#include "platform/files/posix_files.h"
#include "platform/process/piped_child.h"
#include "platform/terminal/screen_log.h"
#include "platform/terminal/terminal_session.h"
#include "platform/terminal/typed_keys.h"

namespace zarn::host {
namespace {

// The headless console's part while a child runs: its output into the
// cells, and nothing else to wait on.
class CellsWatch final : public PipedChildWatch {
public:
    explicit CellsWatch(CellScreen& screen) : screen_(screen) {}
    void output(std::string_view bytes) override { screen_.console_write(bytes); }
    // With no descriptor added here, run_piped_child waits on the output and the child's end alone
    // and does not call woken.
    std::size_t watch(std::span<pollfd, MAX_WATCHED_BESIDE_OUTPUT>) override { return 0; }
    void woken(std::span<const pollfd>, pid_t) override {}

private:
    CellScreen& screen_;
};

}  // namespace

int headless_log_fd() {
    static const int fd = inherited_fd(SCREEN_LOG_VARIABLE);
    return fd;
}

void HeadlessConsole::write_screen() {
    const std::string entry = screen_log_entry(screen_);
    // EIO stands in when errno is 0, so the failure reported is never "no error".
    if (!write_all(log_fd_, entry.data(), entry.size())) report_output_failure(errno != 0 ? errno : EIO);
}

int HeadlessConsole::read_key() {
    // Logged before the key is taken, so the log holds the screen that the key answers, even when
    // the program ends here.
    write_screen();
    const std::optional<int> key = take_typed_key();
    if (!key) note_typed_keys_ran_out();
    // end_by_interrupt must not return: with no key left, the next line would read an empty
    // optional.
    if (!key || *key == KEY_CTRL_C) end_by_interrupt();
    return *key;
}

void HeadlessConsole::print(std::string_view text) { screen_.console_write(text); }

void HeadlessConsole::show_disk(const DiskShown&) {}

void say_once_on_stderr(std::vector<std::string>& said, std::string_view line) {
    if (std::find(said.begin(), said.end(), line) != said.end()) return;
    said.emplace_back(line);
    std::fprintf(stderr, "%.*s\n", static_cast<int>(line.size()), line.data());
}

void HeadlessConsole::show_missing(std::string_view line) { say_once_on_stderr(missing_said_, line); }

HostResult<int> HeadlessConsole::run_program(const std::string& host_path, const std::vector<std::string>& argv,
                                             const std::vector<std::string>* environment) {
    CellsWatch watch(screen_);
    return run_piped_child(host_path, argv, environment, watch);
}

}  // namespace zarn::host
