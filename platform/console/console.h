// What the DOS services over the host need from the terminal side: the screen
// shown on the terminal, keys, console output, and the terminal's hand-over
// to child programs. TerminalConsole is the real one; tests use fakes.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace zarn::host {

// Key codes. Console::read_key and the key reader behind it share one
// space of ints, so that no code can be taken for another:
//
//   0-255                          a character (13 Enter, 8 Backspace, 27 a
//                                  lone ESC, KEY_CTRL_C)
//   CONSOLE_EXTENDED_BIT | scan    an extended key by its DOS scan code:
//                                  console_extended_key, is_console_extended,
//                                  scan_code_of
//   KEY_SWAP_DISK                  the changer's next-disk key
//   KEY_INPUT_ENDED, KEY_WOKEN     the key reader's ends of a wait; no
//                                  Console::read_key gives them
//
// DOS hands an extended key to its programs as two reads, KEY_EXTENDED (0)
// and then the scan code (system/dos_services.h); the DOS services split
// the console's one code into those two.
inline constexpr int KEY_CTRL_C = 3;
inline constexpr int CONSOLE_EXTENDED_BIT = 0x100;
inline constexpr int KEY_INPUT_ENDED = -1;  // the input ended (end of file, a read error), no key left
inline constexpr int KEY_SWAP_DISK = -2;    // Ctrl-F4 or Ctrl-\: put the next disk in the changer
inline constexpr int KEY_WOKEN = -3;        // the wake descriptor became readable before a key began

constexpr int console_extended_key(int scan) { return CONSOLE_EXTENDED_BIT | (scan & 0xFF); }
constexpr bool is_console_extended(int key) { return key >= CONSOLE_EXTENDED_BIT; }
constexpr int scan_code_of(int extended_key) { return extended_key & 0xFF; }

// Which disk is in a changer: disk `disk` (from 1) of `disk_count`, with its
// name in its set ("Disk 2"; "" when it has none).
struct DiskShown {
    char drive_letter = 'A';
    int disk = 1;
    int disk_count = 1;
    std::string name;
};

class Console {
public:
    virtual ~Console() = default;

    // Sends pending screen changes to the terminal.
    virtual void flush() = 0;
    // Waits for the next key: a character, an extended key or KEY_SWAP_DISK
    // (see the key codes above). Ctrl-C ends the program, terminal restored.
    virtual int read_key() = 0;
    // Console output. With a screen: into the cells from the cursor, a line
    // feed also returning to column 1 (CR LF). Without one: to standard
    // output as written.
    virtual void print(std::string_view text) = 0;
    // Says which disk is in a changer (the terminal title, and the row below
    // the screen where the terminal has one).
    virtual void show_disk(const DiskShown& shown) = 0;
    // Says that no disk of a drive holds a file that a program keeps asking
    // for (`line`, as missing_file_line gives it): where the disk is shown,
    // or, with no terminal (--headless), in one line on standard error.
    virtual void show_missing(std::string_view line) = 0;
    // Runs a host program (argv[0] is the name it gets) and waits. It gets
    // `environment` ("NAME=VALUE" entries) as its whole environment, or this
    // process's environment as it is now when that is nullptr. Its output
    // appears on the console; Ctrl-C interrupts it and this program goes on.
    // Its exit status, or why it could not be started.
    virtual HostResult<int> run_program(const std::string& host_path, const std::vector<std::string>& argv,
                                        const std::vector<std::string>* environment) = 0;
};

}  // namespace zarn::host
