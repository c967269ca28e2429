// The console of a program without a screen (command, splice, dos, test
// programs): output goes to standard output as written, keys come from
// standard input through the same key decoder as the terminal's, and child
// programs share this program's standard input, output and error.
#pragma once

#include <unistd.h>

#include <string>
#include <string_view>
#include <vector>

#include "platform/console/console.h"
#include "platform/terminal/keyboard_reader.h"

namespace zarn::host {

class PlainConsole : public Console {
public:
    explicit PlainConsole(int input_fd = STDIN_FILENO) : keys_(input_fd) {}

    // Flushes standard output.
    void flush() override;
    // Flushes standard output, then gives the next key the launcher typed
    // ahead (typed_keys.h); with none left, under dos --headless it ends the
    // program as Ctrl-C does, else it waits for a key. While it waits, a
    // terminal on the input is in raw mode (its modes are put back after the
    // key, and on every way out). Ctrl-C ends the program as SIGINT does;
    // input that has ended ends it with status 1.
    int read_key() override;
    // To standard output as it is ("\n" stays a line feed), flushed.
    void print(std::string_view text) override;
    // The window title, when standard output is a terminal (not headless); the title found
    // there is saved first (save_window_title).
    void show_disk(const DiskShown& shown) override;
    // The window title, as show_disk; headless, a line on standard error,
    // once for each line.
    void show_missing(std::string_view line) override;
    // Runs the program on this program's standard input, output and error
    // and waits; meanwhile Ctrl-C at the terminal reaches the program, not
    // this one, and SIGINT, SIGTERM and SIGHUP sent to this program go on to
    // it. Returns its exit status, 128 + signal when a signal ended it, -1
    // when it could not be started.
    HostResult<int> run_program(const std::string& host_path, const std::vector<std::string>& argv,
                                const std::vector<std::string>* environment) override;

    // Whether a signal ended the program run last.
    bool program_ended_by_signal() const { return ended_by_signal_; }

private:
    KeyReader keys_;
    bool ended_by_signal_ = false;
    std::vector<std::string> missing_said_;  // show_missing's lines said on standard error
};

}  // namespace zarn::host
