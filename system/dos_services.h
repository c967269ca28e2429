// What the installer needs of the operating system: drives, directories,
// files, keys, pauses, commands, child programs, the critical-error hook and
// console output.
//
// Drives are numbered 1 = A, 2 = B, ...; 0 means the current drive where a
// call allows it. Paths are DOS paths: an optional "X:", then names separated
// by backslashes; a path without a leading backslash is relative to the
// current directory of its drive. Results: 0 is success, -1 failure, unless a
// call says otherwise.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace zarn {

// Keys as read_key gives them. An extended key (an arrow, a function key)
// comes as KEY_EXTENDED, and the next read_key gives its scan code.
inline constexpr uint8_t KEY_EXTENDED = 0;
inline constexpr uint8_t KEY_BACKSPACE = 8;
inline constexpr uint8_t KEY_ENTER = 13;
inline constexpr uint8_t KEY_ESC = 27;

// Drives A to Z are numbered 1 to 26; a letter is the character 64 + number.
inline constexpr int DRIVE_COUNT = 26;

// The capital letter of a drive number 1-26.
constexpr char drive_letter(int number) { return static_cast<char>('A' - 1 + number); }

// The drive number of a letter (either case), 0 for anything else.
constexpr int drive_number(char letter) {
    if (letter >= 'A' && letter <= 'Z') return letter - 'A' + 1;
    if (letter >= 'a' && letter <= 'z') return letter - 'a' + 1;
    return 0;
}

struct disk_free_info {
    uint16_t total_clusters;
    uint16_t free_clusters;
    uint16_t sectors_per_cluster;
    uint16_t bytes_per_sector;
};

// DOS error codes (0 is success). open_for_reading returns them; the calls
// that write give -1 for every failure, and DOS_WRITE_PROTECT is the code
// the host's drive layer gives a write refused on a disk that cannot be
// written.
inline constexpr int16_t DOS_FILE_NOT_FOUND = 2;
inline constexpr int16_t DOS_PATH_NOT_FOUND = 3;
inline constexpr int16_t DOS_TOO_MANY_OPEN_FILES = 4;
inline constexpr int16_t DOS_ACCESS_DENIED = 5;
inline constexpr int16_t DOS_INVALID_HANDLE = 6;
inline constexpr int16_t DOS_INVALID_DRIVE = 15;
inline constexpr int16_t DOS_WRITE_PROTECT = 19;
inline constexpr int16_t DOS_DRIVE_NOT_READY = 21;
inline constexpr int16_t DOS_DATA_ERROR = 23;  // data error (CRC): a damaged file
inline constexpr int16_t DOS_READ_FAULT = 30;  // a damaged image

// Answers of a critical-error handler.
inline constexpr int CRITICAL_IGNORE = 0;
inline constexpr int CRITICAL_RETRY = 1;
inline constexpr int CRITICAL_END = 2;
inline constexpr int CRITICAL_FAIL = 3;

// Called when a device fails during a call, with the device-error word (which
// holds the drive), the error code and the device header. Returns one of the
// answers above.
using CriticalErrorHandler = int (*)(uint16_t device_error, uint16_t error_code, const void* device_header);

class DosServices {
public:
    virtual ~DosServices() = default;

    virtual int16_t get_current_drive() = 0;
    // Makes the drive current; its current directory stays as it was.
    virtual void set_current_drive(int16_t drive) = 0;
    // Fills `info`; nonzero when the drive is missing or unreadable.
    virtual int16_t get_disk_free(int16_t drive, disk_free_info& info) = 0;
    // Sets the current directory of the path's drive (never the current
    // drive); fails if the directory does not exist.
    virtual int16_t change_directory(std::string_view path) = 0;
    virtual int16_t make_directory(std::string_view path) = 0;
    virtual int16_t delete_file(std::string_view path) = 0;
    // Opens a file read-only. 0 and a handle on success, else the nonzero
    // system error code.
    virtual int16_t open_for_reading(std::string_view path, int16_t& handle) = 0;
    virtual int16_t close_handle(int16_t handle) = 0;
    // Waits for a key and returns its character, without echo. An extended
    // key gives 0, and the next call gives its scan code. Ctrl-C ends the
    // program.
    virtual int16_t read_key() = 0;
    virtual void pause_ms(uint16_t ms) = 0;
    // Runs COMSPEC ("COMMAND.COM" when unset) with "/c" and the line, waits,
    // and returns its exit status, -1 when nothing started.
    virtual int16_t run_command(std::string_view line) = 0;
    // Starts a program with its arguments and waits; returns its exit status,
    // -1 when nothing started. A bare name is sought in the current directory
    // with ".com", ".exe", ".bat" in turn, then (unless it names a drive or
    // begins with a backslash) in each directory of PATH. The program gets its
    // own name as argument 0; `args` are the arguments after it.
    virtual int16_t start_program(std::string_view name, std::span<const std::string_view> args) = 0;
    virtual void set_critical_error_handler(CriticalErrorHandler handler) = 0;
    // Writes to standard output from the screen's cursor, in the colours the
    // cells already have, scrolling at the bottom; "\n" goes out as CR LF.
    virtual void console_print(std::string_view text) = 0;
};

}  // namespace zarn
