// The console of a program that owns the screen (the installer): output
// goes into the screen's cells, keys come from the terminal in raw mode,
// and child programs write into the screen too, as they would on DOS.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/console/console.h"
#include "platform/terminal/keyboard_reader.h"
#include "platform/terminal/terminal_screen.h"

namespace zarn::host {

class TerminalConsole : public Console {
public:
    // Keys are read from `input_fd` (standard input for the real terminal).
    TerminalConsole(TerminalScreen& screen, int input_fd) : screen_(screen), keys_(input_fd) {}

    void flush() override;
    // Flushes the screen first. Keys the launcher typed ahead (typed_keys.h)
    // come before those of the terminal. Ctrl-C restores the terminal and ends the
    // program as SIGINT does; input that has ended restores it and ends the
    // program with status 1. While the terminal shows the enlarge request
    // the wait takes no key: what was typed ahead and what is typed then,
    // up to the screen being drawn again, is dropped (the disk swap key
    // too), since the user could not see what it would answer; Ctrl-C and
    // the end of the input still end the program.
    int read_key() override;
    // Into the cells from the cursor, then flushed.
    void print(std::string_view text) override;
    void show_disk(const DiskShown& shown) override;
    // The title and the row below the screen.
    void show_missing(std::string_view line) override;
    // Flushes, then starts the program with stdin from /dev/null and its
    // stdout and stderr on a pipe, whose bytes are written into the screen
    // as console output as they arrive. Keys typed meanwhile wait for the
    // next read_key, but while the terminal shows the enlarge request those
    // waiting are dropped; Ctrl-C sends SIGINT to the program (and what it
    // started), and this program goes on. Returns its exit status, 128 +
    // signal when a signal ended it, -1 when it could not be started.
    HostResult<int> run_program(const std::string& host_path, const std::vector<std::string>& argv,
                                const std::vector<std::string>* environment) override;

private:
    TerminalScreen& screen_;
    KeyReader keys_;
};

// The console over terminal_screen() and standard input.
TerminalConsole& terminal_console();

}  // namespace zarn::host
