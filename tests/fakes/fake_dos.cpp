#include "tests/fakes/fake_dos.h"

#include <stdexcept>

namespace zarn::test {

namespace {

bool valid_drive(int16_t drive) { return drive >= 1 && drive <= 26; }

}  // namespace

void FakeDos::push_keys(std::string_view keys) {
    for (char c : keys) keys_.push_back(static_cast<uint8_t>(c));
}

void FakeDos::push_extended(uint8_t scan_code) {
    keys_.push_back(0);
    keys_.push_back(scan_code);
}

void FakeDos::set_disk_free(int16_t drive, disk_free_info info) {
    if (!valid_drive(drive)) throw std::logic_error("FakeDos: no drive " + std::to_string(drive));
    disks_[static_cast<std::size_t>(drive)] = info;
}

void FakeDos::remove_disk(int16_t drive) {
    if (valid_drive(drive)) disks_[static_cast<std::size_t>(drive)].reset();
}

void FakeDos::record(std::string call) {
    calls_.push_back(std::move(call));
    if (on_call) on_call(calls_.back());
}

int16_t FakeDos::get_current_drive() {
    record("get_current_drive");
    return current_drive;
}

void FakeDos::set_current_drive(int16_t drive) {
    record("set_current_drive " + std::to_string(drive));
    current_drive = drive;
}

int16_t FakeDos::get_disk_free(int16_t drive, disk_free_info& info) {
    record("get_disk_free " + std::to_string(drive));
    if (!valid_drive(drive) || !disks_[static_cast<std::size_t>(drive)]) return FAKE_INVALID_DRIVE;
    info = *disks_[static_cast<std::size_t>(drive)];
    return 0;
}

int16_t FakeDos::change_directory(std::string_view path) {
    record("change_directory " + std::string(path));
    return 0;
}

int16_t FakeDos::make_directory(std::string_view path) {
    record("make_directory " + std::string(path));
    return 0;
}

int16_t FakeDos::delete_file(std::string_view path) {
    record("delete_file " + std::string(path));
    return 0;
}

int16_t FakeDos::open_for_reading(std::string_view path, int16_t& handle) {
    record("open_for_reading " + std::string(path));
    handle = next_handle_++;
    return 0;
}

int16_t FakeDos::close_handle(int16_t handle) {
    record("close_handle " + std::to_string(handle));
    return 0;
}

int16_t FakeDos::read_key() {
    record("read_key");
    if (keys_.empty()) {
        throw std::logic_error("FakeDos: read_key called but the key script is used up");
    }
    const int16_t key = keys_.front();
    keys_.pop_front();
    return key;
}

void FakeDos::pause_ms(uint16_t ms) { record("pause_ms " + std::to_string(ms)); }

int16_t FakeDos::run_command(std::string_view line) {
    record("run_command " + std::string(line));
    return 0;
}

int16_t FakeDos::start_program(std::string_view name, std::span<const std::string_view> args) {
    std::string call = "start_program " + std::string(name);
    for (std::string_view arg : args) call += " " + std::string(arg);
    record(std::move(call));
    return 0;
}

void FakeDos::set_critical_error_handler(CriticalErrorHandler handler) {
    record("set_critical_error_handler");
    handler_ = handler;
}

void FakeDos::console_print(std::string_view text) {
    record("console_print");
    console_ += text;
}

}  // namespace zarn::test
