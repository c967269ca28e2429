// What the DOS services over the host need from the terminal side: the screen
// shown on the terminal, keys, console output, and the terminal's hand-over
// to child programs. TerminalConsole is the real one; tests use fakes.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace zarn::host {

// Key events beyond plain character codes.
inline constexpr int KEY_SWAP_DISK = -2;   // Ctrl-F4: put the next disk in the changer

class Console {
public:
    virtual ~Console() = default;

    // Sends pending screen changes to the terminal.
    virtual void flush() = 0;
    // Waits for the next key: 0-255 for a character (13 Enter, 8 Backspace,
    // 27 a lone ESC), 0x100 | scan for an extended key (the DOS scan code),
    // or KEY_SWAP_DISK. Ctrl-C ends the program, terminal restored.
    virtual int read_key() = 0;
    // Console output. With a screen: into the cells from the cursor, a line
    // feed also returning to column 1 (CR LF). Without one: to standard
    // output as written.
    virtual void print(std::string_view text) = 0;
    // Says which disk is in a changer (the terminal title).
    virtual void show_disk(char drive_letter, int disk, int disk_count) = 0;
    // Runs a host program (argv[0] is the name it gets) and waits. It gets
    // `environment` ("NAME=VALUE" entries) as its whole environment, or this
    // process's environment as it is now when that is nullptr. Its output
    // appears on the console; Ctrl-C interrupts it and this program goes on.
    // Returns its exit status, -1 when it could not be started.
    virtual int run_program(const std::string& host_path, const std::vector<std::string>& argv,
                            const std::vector<std::string>* environment) = 0;
};

}  // namespace zarn::host
