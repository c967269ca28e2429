#include "platform/dos/host_dos.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <thread>

#include "base/visible_text.h"
#include "platform/dos/ascii_case.h"
#include "platform/dos/directory_files.h"
#include "platform/dos/disk_archive.h"
#include "platform/dos/disk_mount.h"
#include "platform/dos/disk_set.h"
#include "platform/dos/machine_state.h"

extern char** environ;

namespace zarn::host {

namespace {

// A bad name leaves the switch and shares the final return. There is no default label, so a
// compiler can warn when a new status has no case.
int16_t error_code_of(PathStatus status) {
    switch (status) {
        case PathStatus::ok: return 0;
        case PathStatus::no_drive: return DOS_INVALID_DRIVE;
        case PathStatus::outside_mount: return DOS_ACCESS_DENIED;
        case PathStatus::damaged: return DOS_READ_FAULT;
        case PathStatus::not_ready: return DOS_DRIVE_NOT_READY;
        case PathStatus::bad_name: break;
    }
    return DOS_PATH_NOT_FOUND;
}

}  // namespace

HostDos::HostDos(DriveTable table, Console& console, FreeSpaceQuery free_space, StandInPrograms stand_ins)
    : table_(std::move(table)),
      console_(console),
      free_space_(std::move(free_space)),
      stand_ins_(std::move(stand_ins)) {
    char cwd[PATH_MAX];
    if (getcwd(cwd, sizeof cwd) != nullptr) start_dir_ = cwd;
}

HostDos::~HostDos() = default;

bool HostDos::reach_drive(int drive, bool writing) {
    const Drive* mounted = table_.drive(drive);
    if (mounted == nullptr) return false;
    for (int attempt = 0; attempt <= CRITICAL_RETRIES; ++attempt) {
        if (disk_reachable(mounted->root(), mounted->root_identity())) return true;
        if (handler_ == nullptr) return false;
        // The device-error word as DOS builds it: ignore, retry and fail
        // allowed, bit 0 for a write, the drive (0 = A) in the low byte.
        const uint16_t device_error = static_cast<uint16_t>(((0x38 | (writing ? 1 : 0)) << 8) | (drive - 1));
        const int answer = handler_(device_error, 2 /* drive not ready */, nullptr);
        if (answer == CRITICAL_IGNORE) return true;
        if (answer == CRITICAL_RETRY) continue;
        if (answer == CRITICAL_END && end_program_ != nullptr) {
            console_.print("\nDrive " + drive_name(drive) + " is not ready; program ended.\n");
            console_.flush();
            end_program_(CRITICAL_END_STATUS);
        }
        return false;  // fail, end without an end function, or an answer DOS does not know
    }
    return false;
}

void HostDos::sync() { refresh_from_machine(table_); }

DriveTable& HostDos::table() {
    sync();
    return table_;
}

DrivePath HostDos::resolve_for_call(std::string_view path, bool writing) {
    sync();
    // An unmounted drive, then one not ready, comes before a bad name.
    const DosPathNames parsed = parse_dos_path(table_, path);
    if (table_.drive(parsed.drive) == nullptr) return path_failure<DrivePath>(PathStatus::no_drive);
    if (!reach_drive(parsed.drive, writing)) return path_failure<DrivePath>(PathStatus::not_ready);
    return look_up_on_drive(table_, parsed);
}

int16_t HostDos::get_current_drive() {
    sync();
    return static_cast<int16_t>(table_.current_drive);
}

void HostDos::set_current_drive(int16_t drive) {
    sync();
    if (table_.drive(drive) == nullptr) return;
    table_.current_drive = drive;
    publish_to_machine(table_);
}

int16_t HostDos::get_disk_free(int16_t drive, disk_free_info& info) {
    sync();
    const int number = drive == 0 ? table_.current_drive : drive;
    const Drive* mounted = table_.drive(number);
    if (mounted == nullptr) return DOS_INVALID_DRIVE;
    if (!reach_drive(number, false)) return DOS_DRIVE_NOT_READY;
    const std::shared_ptr<const DriveFiles> files = drive_files_now(table_, number);
    if (files == nullptr) return DOS_DRIVE_NOT_READY;
    const HostResult<disk_free_info> space = files->free_space(free_space_);
    if (!space.ok()) return DOS_DRIVE_NOT_READY;
    info = space.value;
    return 0;
}

int16_t HostDos::change_directory(std::string_view path) {
    const DrivePath resolved = resolve_for_call(path, false);
    if (resolved.status != PathStatus::ok) return -1;
    if (resolved.files->enter(resolved) != 0) return -1;
    // The shared state holds a directory of so many bytes.
    if (have_machine() && resolved.below_root.size() > MAX_CURRENT_DIR) return -1;
    table_.entry(resolved.drive).current_dir = resolved.below_root;
    publish_to_machine(table_);
    return 0;
}

int16_t HostDos::make_directory(std::string_view path) {
    // Resolved as a write, so the critical-error handler sees bit 0 set even though the drive is
    // only being looked at yet.
    const DrivePath resolved = resolve_for_call(path, true);
    if (resolved.status != PathStatus::ok) return -1;
    return resolved.files->make_directory(resolved) == 0 ? 0 : -1;
}

int16_t HostDos::delete_file(std::string_view path) {
    const DrivePath resolved = resolve_for_call(path, true);
    if (resolved.status != PathStatus::ok) return -1;
    // The caller gets only success or -1; the back end's reason is not turned into a DOS code
    // here.
    return resolved.files->delete_file(resolved) == 0 ? 0 : -1;
}

void HostDos::note_missing(const DrivePath& missing) {
    const std::string name = drive_name(missing.drive) + to_ascii_upper(missing.below_root);
    if (std::find(missed_once_.begin(), missed_once_.end(), name) == missed_once_.end()) {
        missed_once_.push_back(name);
        return;
    }
    // Asked for again: is it on any other disk of the drive?
    if (other_disk_holding(table_, missing.drive, drive_name(missing.drive) + "\\" + missing.below_root)) return;
    const std::string line = missing_file_line(table_, missing.drive, last_path_name(missing.below_root));
    console_.show_missing(line);
}

int16_t HostDos::open_for_reading(std::string_view path, int16_t& handle) {
    DrivePath resolved = resolve_for_call(path, false);
    if (table_.auto_swap && resolved.status == PathStatus::ok && resolved.kind == NodeKind::missing) {
        bool swapped = false;
        resolved = resolve_for_reading(table_, path, &swapped);
        if (swapped) console_.show_disk(disk_shown(table_, resolved.drive));
    }
    if (resolved.status != PathStatus::ok) return error_code_of(resolved.status);
    if (resolved.kind == NodeKind::missing) note_missing(resolved);
    size_t slot = 0;
    while (slot < files_.size() && files_[slot] != nullptr) ++slot;
    if (slot == files_.size()) return DOS_TOO_MANY_OPEN_FILES;
    if (resolved.kind == NodeKind::missing) return resolved.parent_exists ? DOS_FILE_NOT_FOUND : DOS_PATH_NOT_FOUND;
    HostResult<std::unique_ptr<DriveFile>> file = resolved.files->open(resolved);
    // A directory is access denied: DOS opens none.
    if (!file.ok()) return dos_error_of(file.error, resolved.parent_exists);
    files_[slot] = std::move(file.value);
    handle = static_cast<int16_t>(FIRST_FILE_HANDLE + slot);
    return 0;
}

int16_t HostDos::close_handle(int16_t handle) {
    // The standard devices, 0 to 4, are refused here: they have no slot in files_.
    if (handle < FIRST_FILE_HANDLE || handle >= FIRST_FILE_HANDLE + FILE_HANDLE_COUNT) return DOS_INVALID_HANDLE;
    std::unique_ptr<DriveFile>& file = files_[to_index(handle - FIRST_FILE_HANDLE)];
    if (file == nullptr) return DOS_INVALID_HANDLE;
    // Destroying the file empties the slot, so a second close fails and the next open may give out
    // the same number.
    file.reset();
    return 0;
}

int16_t HostDos::read_key() {
    if (pending_scan_ >= 0) {
        const int scan = pending_scan_;
        pending_scan_ = -1;
        return static_cast<int16_t>(scan);
    }
    while (true) {
        const int key = console_.read_key();
        if (key == KEY_SWAP_DISK) {
            sync();
            const int changer = first_changer(table_);
            if (changer == 0) continue;
            swap_disk(table_, changer);
            publish_to_machine(table_);
            console_.show_disk(disk_shown(table_, changer));
            continue;
        }
        if (is_console_extended(key)) {
            pending_scan_ = scan_code_of(key);
            return KEY_EXTENDED;
        }
        if (key >= 0) return static_cast<int16_t>(key);
    }
}

void HostDos::pause_ms(uint16_t ms) {
    // Text printed before the pause has to be visible while it lasts.
    console_.flush();
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

namespace {

// The root of the lowest-lettered drive whose disk in the drive is a host
// directory, opened beneath itself; ENOENT when there is none. Only
// directories are opened: no image is mounted nor archive indexed to learn
// that it is none.
HostResult<int> directory_in_a_drive(const DriveTable& table) {
    for (int number = 1; number <= DRIVE_COUNT; ++number) {
        const Drive* drive = table.drive(number);
        if (drive == nullptr || split_archive_disk(drive->root()).in_archive) continue;
        const HostResult<std::shared_ptr<const DriveFiles>> files =
            directory_drive_files(drive->root(), drive->root_identity());
        if (!files.ok() && files.error == ENOTDIR) continue;  // an image
        if (!files.ok()) return HostError{files.error};
        return files.value->open_work_directory(DrivePath{});  // the root
    }
    return HostError{ENOENT};
}

}  // namespace

DiskShown disk_shown(const DriveTable& table, int drive) {
    const Drive& entry = table.entry(drive);
    return {drive_letter(drive), entry.disk_in_drive + 1, static_cast<int>(entry.disks.size()),
            entry.mounted() ? disk_set_name(entry.root()) : std::string()};
}

std::string missing_file_line(const DriveTable& table, int drive, std::string_view file) {
    std::string line =
        "no disk in " + drive_name(drive) + " holds " + visible_text(to_ascii_upper(file)) + ": is the set complete?";
    std::vector<std::string> names;
    for (const std::string& disk : table.entry(drive).disks) names.push_back(disk_set_name(disk));
    const std::vector<int> missing = missing_disk_numbers(names);
    if (missing.empty()) return line;
    line += missing.size() == 1 ? " (no disk " : " (no disks ";
    for (size_t i = 0; i < missing.size(); ++i) line += (i == 0 ? "" : ", ") + std::to_string(missing[i]);
    return line + ")";
}

bool has_host_directory(const DriveTable& table) {
    const HostResult<int> fd = directory_in_a_drive(table);
    if (fd.ok()) close(fd.value);
    return fd.ok();
}

HostResult<int> HostDos::run_host(const std::string& host_path, std::vector<std::string> argv) {
    // The child works where this program's current directory is, when that
    // is a host directory. An image or an archive has none: then it works at
    // the root of the first drive whose disk in it is a directory, else
    // where this program started (which `dos` makes an empty directory of
    // its own when no directory is in a drive). So its host working
    // directory is never one outside the mounts; this system's programs use
    // none, finding every file through the table. It gets the table as it
    // is now.
    const DrivePath here = resolve_for_call(drive_name(table_.current_drive), false);
    if (here.status != PathStatus::ok) return HostError{ENOENT};
    HostResult<int> work_dir = here.files->open_work_directory(here);
    if (!work_dir.ok() && work_dir.error == ENOTSUP) work_dir = directory_in_a_drive(table_);
    if (work_dir.ok()) {
        if (fchdir(work_dir.value) != 0) {
            const int error = errno;
            close(work_dir.value);
            return HostError{error};
        }
        close(work_dir.value);
    } else if (work_dir.error != ENOENT) {
        return HostError{work_dir.error};
    } else if (!start_dir_.empty() && chdir(start_dir_.c_str()) != 0) {
        return HostError{errno};
    }
    // At most so many programs nested at once, and so many in one run, as
    // DOS's memory bounds them (under dos, which counts them).
    const std::optional<MachineCounts> counts = machine_counts();
    if (counts && (counts->running >= MAX_NESTED_PROGRAMS || counts->started >= MAX_PROGRAMS_A_RUN)) {
        if (counts->started >= MAX_PROGRAMS_A_RUN) change_machine_counts([](MachineCounts& c) { ++c.refused; });
        console_.print(std::string(PROGRAM_TOO_BIG));
        return PROGRAM_TOO_BIG_STATUS;
    }
    change_machine_counts([](MachineCounts& c) {
        ++c.running;
        ++c.started;
    });
    const std::vector<std::string> environment = child_environment();
    console_.flush();
    const HostResult<int> status = console_.run_program(host_path, argv, &environment);
    // However the child ended, this program's count of running programs is
    // what it was before, and the state is what the child left.
    if (counts) change_machine_counts([&](MachineCounts& c) { c.running = counts->running; });
    sync();
    return status;
}

std::vector<std::string> HostDos::child_environment() const {
    std::vector<std::string> environment = environment_with_table(environ, table_);
    // The user's stand-ins are this program's, whatever the environment
    // held: only dos, from its command line, ever sets them.
    const std::string entry_start = std::string(USER_PROGRAMS_VARIABLE) + "=";
    // The name is compared with its "=", so a variable whose longer name merely begins the same
    // way is kept.
    std::erase_if(environment, [&](const std::string& e) { return e.starts_with(entry_start); });
    if (!stand_ins_.user.empty()) environment.push_back(entry_start + encode_user_programs(stand_ins_.user));
    return environment;
}

std::string HostDos::start_failure(int error) const {
    if (error != E2BIG) return std::strerror(error);
    // What a child gets: each entry, its terminating NUL and its pointer.
    size_t bytes = 0;
    // With 8-byte pointers the entry PATH=A:\DOS, 11 characters, counts as 11 + 1 + 8 = 20 bytes.
    // Arguments are not part of the sum.
    for (const std::string& entry : child_environment()) bytes += entry.size() + 1 + sizeof(char*);
    return "the environment is too big (" + std::to_string(bytes) + " bytes)";
}

std::optional<FoundProgram> HostDos::find(std::string_view name) {
    sync();
    const char* path = std::getenv("PATH");
    return find_program(table_, name, path != nullptr ? path : "", stand_ins_);
}

HostResult<int> HostDos::run_found(const FoundProgram& found, std::string_view name,
                                   std::span<const std::string_view> args) {
    switch (found.kind) {
        case ProgramKind::stand_in: {
            std::vector<std::string> argv{std::string(name)};
            for (const std::string_view arg : args) argv.emplace_back(arg);
            return run_host(found.run_path, std::move(argv));
        }
        case ProgramKind::batch: {
            std::string line = found.dos_path;
            for (const std::string_view arg : args) {
                line += ' ';
                line += arg;
            }
            return run_line(line);
        }
        case ProgramKind::cannot_run: break;
    }
    return HostError{ENOEXEC};
}

HostResult<int> HostDos::run_line(std::string_view line) {
    const char* comspec = std::getenv("COMSPEC");
    if (comspec != nullptr && *comspec != '\0') return run_host(comspec, {comspec, "/c", std::string(line)});
    // No COMSPEC: the interpreter is COMMAND.COM, found like any program
    // (a batch file of that name would only call itself again).
    const std::optional<FoundProgram> found = find("COMMAND.COM");
    if (!found || found->kind != ProgramKind::stand_in) return HostError{ENOENT};
    return run_host(found->run_path, {"COMMAND.COM", "/c", std::string(line)});
}

namespace {

// A program's status as the DOS services give it: -1 when it did not start.
int16_t dos_status(const HostResult<int>& run) { return run.ok() ? static_cast<int16_t>(run.value) : int16_t{-1}; }

}  // namespace

int16_t HostDos::run_command(std::string_view line) { return dos_status(run_line(line)); }

int16_t HostDos::start_program(std::string_view name, std::span<const std::string_view> args) {
    const std::optional<FoundProgram> found = find(name);
    if (!found) return -1;
    return dos_status(run_found(*found, name, args));
}

void HostDos::set_critical_error_handler(CriticalErrorHandler handler) { handler_ = handler; }

void HostDos::set_program_end(ProgramEnd end) { end_program_ = end; }

void HostDos::console_print(std::string_view text) { console_.print(text); }

std::optional<DriveTable> load_drive_table_or_explain(std::string_view usage) {
    if (std::optional<DriveTable> table = load_machine_table()) return table;
    const std::string_view program = usage.substr(0, usage.find(' '));
    std::fprintf(stderr, "%.*s: start it through dos: dos --mount A=DIR %.*s\n", static_cast<int>(program.size()),
                 program.data(), static_cast<int>(usage.size()), usage.data());
    return std::nullopt;
}

}  // namespace zarn::host
