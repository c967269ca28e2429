/*
 * Plays a small DOS machine in memory, with drives, directories, files, keys and program results
 * that a test sets up first. Service calls log themselves through record before doing anything
 * else, and those taking a path then turn it into one canonical form with resolve. That form is in
 * capitals, without drive or leading backslash, and the root is the empty string, so lookups are
 * plain set searches. A bad drive is an error code to a service call, but a logic_error from most
 * of the set-up calls.
 */
#include "tests/fakes/fake_dos.h"

#include <stdexcept>

namespace zarn::test {

namespace {

bool valid_drive(int16_t drive) { return drive >= 1 && drive <= DRIVE_COUNT; }

// The drive number is itself the index, counted from 1, so entry 0 stays unused. Check valid_drive
// first; nothing is checked here.
std::size_t slot(int16_t drive) { return static_cast<std::size_t>(drive); }

std::string capitals(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return out;
}

// "GAMES\ZARN" -> "GAMES"; "GAMES" -> "".
std::string parent_of(const std::string& path) {
    const std::size_t cut = path.rfind('\\');
    return cut == std::string::npos ? std::string() : path.substr(0, cut);
}

}  // namespace

// The cast keeps bytes from 0x80 up positive, where a signed char would turn them into negative
// key codes.
void FakeDos::push_keys(std::string_view keys) {
    for (char c : keys) push_key(static_cast<uint8_t>(c));
}

// An extended key takes two read_key calls: the marker first, then the scan code.
void FakeDos::push_extended(uint8_t scan_code) {
    push_key(KEY_EXTENDED);
    push_key(scan_code);
}

void FakeDos::set_disk_free(int16_t drive, disk_free_info info) {
    if (!valid_drive(drive)) throw std::logic_error("FakeDos: no drive " + std::to_string(drive));
    disks_[slot(drive)] = info;
}

// Only the free-space record goes. Files and directories of the drive stay reachable, since the
// path calls do not look at disks_.
void FakeDos::remove_disk(int16_t drive) {
    if (valid_drive(drive)) disks_[slot(drive)].reset();
}

// Builds the path as a list of parts, starting from the drive's current directory unless the path
// begins with a backslash. With "GAMES\ZARN" current, "..\new" drops ZARN and adds NEW, giving
// "GAMES\NEW". Drive 0 in the result means the drive was invalid, and callers must test for it
// before using slot.
FakeDos::Place FakeDos::resolve_on(int16_t drive, std::string_view path) const {
    if (!valid_drive(drive)) return {0, {}};
    std::vector<std::string> parts;
    std::string_view rest = path;
    if (!rest.empty() && rest.front() == '\\') {
        rest.remove_prefix(1);
    } else {
        std::string_view base = current_dirs_[slot(drive)];
        while (!base.empty()) {
            const std::size_t end = base.find('\\');
            parts.emplace_back(base.substr(0, end));
            base = end == std::string_view::npos ? std::string_view() : base.substr(end + 1);
        }
    }
    while (!rest.empty()) {
        const std::size_t end = rest.find('\\');
        const std::string part = capitals(rest.substr(0, end));
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        if (part.empty() || part == ".") continue;
        if (part == "..") {
            // Going up from the root stays at the root.
            if (!parts.empty()) parts.pop_back();
            continue;
        }
        parts.push_back(part);
    }
    Place place{drive, {}};
    for (const std::string& part : parts) {
        if (!place.path.empty()) place.path += '\\';
        place.path += part;
    }
    return place;
}

// A path like "C:NAME" starts from the current directory of C, whichever drive is current.
FakeDos::Place FakeDos::resolve(std::string_view dos_path) const {
    if (dos_path.size() >= 2 && dos_path[1] == ':') {
        return resolve_on(static_cast<int16_t>(drive_number(dos_path[0])), dos_path.substr(2));
    }
    return resolve_on(current_drive, dos_path);
}

void FakeDos::add_directory(int16_t drive, std::string_view path) {
    if (!valid_drive(drive)) throw std::logic_error("FakeDos: no drive " + std::to_string(drive));
    // Adds the parents too: "GAMES\ZARN" stores itself and then "GAMES". The loop ends at the
    // root, which is never stored, so lookups treat the empty path as an existing directory.
    for (std::string dir = resolve_on(drive, "\\" + std::string(path)).path; !dir.empty(); dir = parent_of(dir)) {
        directories_[slot(drive)].insert(dir);
    }
}

// Only make_directory looks at this set; add_directory can still create the same path.
void FakeDos::forbid_directory(int16_t drive, std::string_view path) {
    if (!valid_drive(drive)) throw std::logic_error("FakeDos: no drive " + std::to_string(drive));
    forbidden_[slot(drive)].insert(resolve_on(drive, "\\" + std::string(path)).path);
}

bool FakeDos::has_directory(int16_t drive, std::string_view path) const {
    if (!valid_drive(drive)) return false;
    const std::string dir = resolve_on(drive, "\\" + std::string(path)).path;
    return dir.empty() || directories_[slot(drive)].contains(dir);
}

const std::string& FakeDos::current_directory(int16_t drive) const {
    if (!valid_drive(drive)) throw std::logic_error("FakeDos: no drive " + std::to_string(drive));
    return current_dirs_[slot(drive)];
}

void FakeDos::add_file(int16_t drive, std::string_view path) {
    if (!valid_drive(drive)) throw std::logic_error("FakeDos: no drive " + std::to_string(drive));
    files_[slot(drive)].insert(resolve_on(drive, "\\" + std::string(path)).path);
}

// Swaps the files only. Directories, the current directory and the free-space figures carry over
// from the disk before.
void FakeDos::insert_disk(int16_t drive, std::initializer_list<std::string_view> files) {
    if (!valid_drive(drive)) throw std::logic_error("FakeDos: no drive " + std::to_string(drive));
    files_[slot(drive)].clear();
    for (std::string_view file : files) add_file(drive, file);
}

bool FakeDos::has_file(int16_t drive, std::string_view path) const {
    if (!valid_drive(drive)) return false;
    return files_[slot(drive)].contains(resolve_on(drive, "\\" + std::string(path)).path);
}

void FakeDos::push_program_status(std::string_view name, int16_t status) {
    program_statuses_[capitals(name)].push_back(status);
}

// The hook runs after the call is logged but before the service acts, so a test can change the
// state that this very call will see.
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
    if (!valid_drive(drive) || !disks_[slot(drive)]) return DOS_INVALID_DRIVE;
    info = *disks_[slot(drive)];
    return 0;
}

// Sets the directory of the drive named in the path and leaves current_drive alone.
int16_t FakeDos::change_directory(std::string_view path) {
    record("change_directory " + std::string(path));
    const Place place = resolve(path);
    if (place.drive == 0) return DOS_INVALID_DRIVE;
    if (!place.path.empty() && !directories_[slot(place.drive)].contains(place.path)) {
        return DOS_PATH_NOT_FOUND;
    }
    current_dirs_[slot(place.drive)] = place.path;
    return 0;
}

int16_t FakeDos::make_directory(std::string_view path) {
    record("make_directory " + std::string(path));
    const Place place = resolve(path);
    if (place.drive == 0) return DOS_INVALID_DRIVE;
    auto& dirs = directories_[slot(place.drive)];
    // The parent is checked first, so a forbidden path under a missing directory reports
    // DOS_PATH_NOT_FOUND. The root has an empty parent, passes this check and is then refused with
    // DOS_ACCESS_DENIED.
    const std::string parent = parent_of(place.path);
    if (!parent.empty() && !dirs.contains(parent)) return DOS_PATH_NOT_FOUND;
    if (place.path.empty() || dirs.contains(place.path) || files_[slot(place.drive)].contains(place.path) ||
        forbidden_[slot(place.drive)].contains(place.path)) {
        return DOS_ACCESS_DENIED;
    }
    dirs.insert(place.path);
    return 0;
}

int16_t FakeDos::delete_file(std::string_view path) {
    record("delete_file " + std::string(path));
    const Place place = resolve(path);
    if (place.drive == 0) return DOS_INVALID_DRIVE;
    return files_[slot(place.drive)].erase(place.path) == 1 ? 0 : DOS_FILE_NOT_FOUND;
}

int16_t FakeDos::open_for_reading(std::string_view path, int16_t& handle) {
    record("open_for_reading " + std::string(path));
    const Place place = resolve(path);
    if (place.drive == 0) return DOS_INVALID_DRIVE;
    if (!files_[slot(place.drive)].contains(place.path)) return DOS_FILE_NOT_FOUND;
    // Each successful open takes a new number; on failure the caller's handle is left untouched.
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
    ScriptedKey key = std::move(keys_.front());
    // The key leaves the queue before its on_read action runs, so that action already sees the
    // queue without it.
    keys_.pop_front();
    if (key.on_read) key.on_read();
    return key.key;
}

void FakeDos::pause_ms(uint16_t ms) { record("pause_ms " + std::to_string(ms)); }

int16_t FakeDos::run_command(std::string_view line) {
    record("run_command " + std::string(line));
    if (command_statuses_.empty()) return 0;
    const int16_t status = command_statuses_.front();
    command_statuses_.pop_front();
    return status;
}

// Statuses are queued per program name, ignoring case, and used up in order; with none left the
// start reports 0.
int16_t FakeDos::start_program(std::string_view name, std::span<const std::string_view> args) {
    std::string call = "start_program " + std::string(name);
    for (std::string_view arg : args) call += " " + std::string(arg);
    record(std::move(call));
    auto found = program_statuses_.find(capitals(name));
    if (found == program_statuses_.end() || found->second.empty()) return 0;
    const int16_t status = found->second.front();
    found->second.pop_front();
    return status;
}

void FakeDos::set_critical_error_handler(CriticalErrorHandler handler) {
    record("set_critical_error_handler");
    handler_ = handler;
}

void FakeDos::console_print(std::string_view text) {
    record("console_print " + std::string(text));
    console_ += text;
}

}  // namespace zarn::test
