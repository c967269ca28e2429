// DosServices for tests: scripted keys, scripted free space per drive,
// in-memory directories and files per drive, scripted exit statuses, and a
// record of every call in order ("set_critical_error_handler",
// "get_disk_free 3", "read_key", "change_directory GAMES",
// "start_program expando _.QX1 zarn.exe TOKEN", "console_print TEXT", ...).
//
// Paths are DOS paths and are looked up without regard to case: "X:" names
// a drive, a leading backslash starts at its root, anything else is relative
// to that drive's current directory ("." and ".." are understood, ".." stops
// at the root). Every drive has a root directory; other directories and all
// files exist only when a test puts them there or the installer makes them.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <initializer_list>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "system/dos_services.h"

namespace zarn::test {

// Errors are the DOS codes of the interface: get_disk_free answers
// DOS_INVALID_DRIVE for a drive that is not there, as every call does for a
// drive letter past Z.
class FakeDos : public DosServices {
public:
    // Key script. read_key with no key left throws std::logic_error, so a
    // test whose script runs out fails at once instead of waiting forever.
    void push_key(int16_t key) { keys_.push_back({key, {}}); }
    // A key that does something as it is read (a disk swapped, free space
    // changed): `on_read` runs before read_key returns the key.
    void push_key(int16_t key, std::function<void()> on_read) { keys_.push_back({key, std::move(on_read)}); }
    void push_keys(std::string_view keys);  // one key per byte
    void push_extended(uint8_t scan_code);  // 0, then the scan code
    std::size_t keys_left() const { return keys_.size(); }

    // Free space of drive 1 (A) to 26 (Z). Drives never given one, or
    // removed, do not exist.
    void set_disk_free(int16_t drive, disk_free_info info);
    void remove_disk(int16_t drive);

    // A directory (and every directory above it) that exists from the start.
    void add_directory(int16_t drive, std::string_view path);
    // A directory that make_directory cannot create (access denied).
    void forbid_directory(int16_t drive, std::string_view path);
    bool has_directory(int16_t drive, std::string_view path) const;
    // The current directory of a drive, below its root in capitals: "" is
    // the root, "GAMES\ZARN" a subdirectory.
    const std::string& current_directory(int16_t drive) const;

    // A file that open_for_reading finds (its directory need not exist).
    void add_file(int16_t drive, std::string_view path);
    // Puts a disk in a drive: the drive's files become exactly `files`, all
    // in its root directory.
    void insert_disk(int16_t drive, std::initializer_list<std::string_view> files);
    bool has_file(int16_t drive, std::string_view path) const;

    // Exit statuses, one per call in order; when none is left, 0.
    void push_program_status(std::string_view name, int16_t status);
    void push_command_status(int16_t status) { command_statuses_.push_back(status); }

    CriticalErrorHandler critical_error_handler() const { return handler_; }
    const std::vector<std::string>& calls() const { return calls_; }
    // Everything written with console_print, in order.
    const std::string& console() const { return console_; }

    // Called with each call's record as it is made, before the call acts;
    // tests use it to look at the screen at that moment.
    std::function<void(const std::string& call)> on_call;
    int16_t current_drive = 1;

    int16_t get_current_drive() override;
    void set_current_drive(int16_t drive) override;
    int16_t get_disk_free(int16_t drive, disk_free_info& info) override;
    int16_t change_directory(std::string_view path) override;
    int16_t make_directory(std::string_view path) override;
    int16_t delete_file(std::string_view path) override;
    int16_t open_for_reading(std::string_view path, int16_t& handle) override;
    int16_t close_handle(int16_t handle) override;
    int16_t read_key() override;
    void pause_ms(uint16_t ms) override;
    int16_t run_command(std::string_view line) override;
    int16_t start_program(std::string_view name, std::span<const std::string_view> args) override;
    void set_critical_error_handler(CriticalErrorHandler handler) override;
    void console_print(std::string_view text) override;

protected:
    void record(std::string call);

private:
    struct ScriptedKey {
        int16_t key;
        std::function<void()> on_read;
    };
    // A path resolved to its drive and its place below the root, in
    // capitals; drive 0 when the path names no valid drive.
    struct Place {
        int16_t drive;
        std::string path;
    };
    Place resolve(std::string_view dos_path) const;
    Place resolve_on(int16_t drive, std::string_view path) const;

    std::deque<ScriptedKey> keys_;
    std::array<std::optional<disk_free_info>, DRIVE_COUNT + 1> disks_{};  // index = drive number
    std::array<std::set<std::string>, DRIVE_COUNT + 1> directories_{};    // the root is implied
    std::array<std::set<std::string>, DRIVE_COUNT + 1> forbidden_{};
    std::array<std::set<std::string>, DRIVE_COUNT + 1> files_{};
    std::array<std::string, DRIVE_COUNT + 1> current_dirs_{};
    std::map<std::string, std::deque<int16_t>> program_statuses_;
    std::deque<int16_t> command_statuses_;
    std::vector<std::string> calls_;
    std::string console_;
    CriticalErrorHandler handler_ = nullptr;
    int16_t next_handle_ = 5;
};

}  // namespace zarn::test
