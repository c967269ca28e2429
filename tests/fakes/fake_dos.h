// DosServices for tests: scripted keys, scripted free space per drive, and a
// record of every call in order ("set_critical_error_handler",
// "get_disk_free 3", "read_key", ...). Calls this fake does not model yet
// are recorded and succeed.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "system/dos_services.h"

namespace zarn::test {

// What get_disk_free answers for a drive that is not there (DOS's "invalid
// drive" code).
inline constexpr int16_t FAKE_INVALID_DRIVE = 15;

class FakeDos : public DosServices {
public:
    // Key script. read_key with no key left throws std::logic_error, so a
    // test whose script runs out fails at once instead of waiting forever.
    void push_key(int16_t key) { keys_.push_back(key); }
    void push_keys(std::string_view keys);   // one key per byte
    void push_extended(uint8_t scan_code);  // 0, then the scan code
    std::size_t keys_left() const { return keys_.size(); }

    // Free space of drive 1 (A) to 26 (Z). Drives never given one, or
    // removed, do not exist.
    void set_disk_free(int16_t drive, disk_free_info info);
    void remove_disk(int16_t drive);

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
    int16_t start_program(std::string_view name,
                          std::span<const std::string_view> args) override;
    void set_critical_error_handler(CriticalErrorHandler handler) override;
    void console_print(std::string_view text) override;

protected:
    void record(std::string call);

private:
    std::deque<int16_t> keys_;
    std::array<std::optional<disk_free_info>, 27> disks_{};  // index = drive number
    std::vector<std::string> calls_;
    std::string console_;
    CriticalErrorHandler handler_ = nullptr;
    int16_t next_handle_ = 5;
};

}  // namespace zarn::test
