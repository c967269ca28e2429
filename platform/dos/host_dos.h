// The DOS services over the drives' disks (host directories, FAT images and
// archives, through the path funnel drive_paths.h and the disks' back ends,
// drive_files.h): drives and paths from a DriveTable,
// keys, pauses, console output and child programs through a Console.
//
// - An unmounted drive does not exist: every call on it fails.
// - A mounted drive whose disk in the drive (its directory, image or
//   archive) cannot be reached during a call (gone, unreadable, no longer
//   the file that was mounted) is a failing device: the critical-error handler is asked,
//   and its answer followed (ignore: the call goes on and fails as it will;
//   retry: look again, at most CRITICAL_RETRIES times; end: a line on the
//   console says so and the program's end function is called with status
//   CRITICAL_END_STATUS; fail: the call fails). With no handler the call
//   fails; with no end function an "end" answer is taken as "fail".
// - Ctrl-F4 at a key wait puts the next disk into the lowest-lettered disk
//   changer and keeps waiting.
// - A program found on a drive runs only as its stand-in (program_search.h),
//   never as the file itself.
// - With the table's auto_swap, opening a file for reading on a changer
//   drive whose disk in the drive lacks it puts in the first disk after that
//   one (wrapping) that has it, says so on the console (show_disk), and
//   opens it there (resolve_for_reading, as every program's reads do).
// - Under dos the current drive, directories and disks are the machine's
//   (machine_state.h): read before each call, written after each change,
//   so what a child changed holds here when it ends. A start past the
//   programs that may run nested or start in one run prints
//   PROGRAM_TOO_BIG and gives PROGRAM_TOO_BIG_STATUS.
// - A child gets this process's environment with the table as it is now in
//   the drive table variable and the user's stand-ins in theirs (this
//   process's own environment is left alone),
//   and the host working directory is set to the current directory of the
//   current drive before it starts, so it sees the state as it is now; when
//   that drive's disk is an image or in an archive, to the root of the first
//   drive whose disk is a directory, else to the directory
//   this program started in (never one outside the mounts under `dos`). No
//   host shell is used.
// - Every write goes through the drive's back end: on an image or an
//   archive each one fails, as on a write-protected disk.
#pragma once

#include <array>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/console/console.h"
#include "platform/dos/drive_paths.h"
#include "platform/dos/drive_table.h"
#include "platform/dos/free_space.h"
#include "platform/dos/program_search.h"
#include "system/dos_services.h"

namespace zarn::host {

inline constexpr int CRITICAL_RETRIES = 5;
inline constexpr int CRITICAL_END_STATUS = 3;
inline constexpr int FIRST_FILE_HANDLE = 5;  // 0-4 are the standard devices
inline constexpr int FILE_HANDLE_COUNT = 15;

// What DOS says, and the status a start gets, when a program cannot be
// loaded: here, past the programs that may run nested or start in one run
// (machine_state.h).
inline constexpr std::string_view PROGRAM_TOO_BIG = "Program too big to fit in memory\n";
inline constexpr int PROGRAM_TOO_BIG_STATUS = 1;

// Ends the program with `status` and does not return. The library ends no
// program itself: each program's main gives HostDos its own, one that calls
// std::exit so that what is registered to run at exit (restoring the
// terminal) runs.
using ProgramEnd = void (*)(int status);

class HostDos final : public DosServices {
public:
    HostDos(DriveTable table, Console& console, FreeSpaceQuery free_space = query_host_free_space,
            StandInPrograms stand_ins = stand_ins_from_environment());
    ~HostDos() override;
    HostDos(const HostDos&) = delete;
    HostDos& operator=(const HostDos&) = delete;

    // The table as the machine's shared state has it now.
    DriveTable& table();

    // Seeks a program as start_program does, with PATH from the environment:
    // under dos that is the DOS path (dos sets it from --path for itself and
    // every program it starts), never the host's.
    std::optional<FoundProgram> find(std::string_view name);
    // Runs what find found: argv[0] is `name`, then `args`; a batch file goes
    // through COMSPEC "/c". The exit status, or why nothing started.
    HostResult<int> run_found(const FoundProgram& found, std::string_view name, std::span<const std::string_view> args);
    // Why a program did not start, given the code of the failure, in words
    // for a message: "the environment is too big (2100000 bytes)" for
    // E2BIG, else the system's text.
    std::string start_failure(int error) const;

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

    // What ends the program when the critical-error handler answers "end";
    // none at first.
    void set_program_end(ProgramEnd end);

private:
    // True when the drive's directory can be reached, or the handler said to
    // go on regardless; false: fail the call.
    bool reach_drive(int drive, bool writing);
    // A path resolved for a call on its drive, its drive reached first: a
    // drive not mounted is no_drive, one not reached is not_ready.
    DrivePath resolve_for_call(std::string_view path, bool writing);
    // Takes the machine's shared state into the table (a program this one
    // started may have changed it).
    void sync();
    HostResult<int> run_host(const std::string& host_path, std::vector<std::string> argv);
    // The command interpreter (COMSPEC, else COMMAND.COM) run with "/c" and
    // `line`.
    HostResult<int> run_line(std::string_view line);
    // Notes a file that an open did not find on the disk in its drive; the
    // second time the same name is asked for, and no disk of the drive holds
    // it, the console says so (show_missing).
    void note_missing(const DrivePath& missing);
    // The environment of a child started now.
    std::vector<std::string> child_environment() const;

    DriveTable table_;
    Console& console_;
    FreeSpaceQuery free_space_;
    StandInPrograms stand_ins_;
    CriticalErrorHandler handler_ = nullptr;
    ProgramEnd end_program_ = nullptr;
    int pending_scan_ = -1;
    std::string start_dir_;  // this program's working directory when it started
    std::array<std::unique_ptr<DriveFile>, FILE_HANDLE_COUNT> files_;
    std::vector<std::string> missed_once_;  // "A:\\NAME" of each file an open missed
};

// The changer's state as the console shows it: which disk of how many is in
// drive `drive`, and its name in its set.
DiskShown disk_shown(const DriveTable& table, int drive);

// "no disk in A: holds _.0XC: is the set complete?", with the numbers of
// the disks the set lacks when its names are numbered (" (no disk 3)").
std::string missing_file_line(const DriveTable& table, int drive, std::string_view file);

// Some drive's disk in the drive is a host directory a child can work in.
bool has_host_directory(const DriveTable& table);

// For a program's main: reads the drive table that `dos` left in the
// environment. Without one it writes on stderr how to start the program
// through dos ("splice: start it through dos: dos --mount A=DIR splice
// ARCHIVE PIECE", `usage` being "splice ARCHIVE PIECE") and gives no table;
// the program then ends with status 2.
std::optional<DriveTable> load_drive_table_or_explain(std::string_view usage);

}  // namespace zarn::host
