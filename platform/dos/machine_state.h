// The machine's state that every program under `dos` shares, as a DOS
// machine's belongs to the machine and not to one program: the current
// drive, each drive's current directory and the disk in each changer, and
// how many programs run and have run. `dos` makes it once (an anonymous
// in-memory file, its descriptor inherited by every program, its number in
// MACHINE_VARIABLE); a program reads it when it starts and before each DOS
// call, and writes it after each change, so that what `install` leaves
// current is current for the batch line after it, and a disk put in by
// any program stays in.
//
// Only one program runs at a time under dos (each waits for the one it
// started), so no two change the state at once. A change is written whole
// into the other of two slots, with a generation one higher and a checksum
// over it; a reader takes the newest slot whose checksum holds. A program
// that dies in the middle of a write so leaves the last whole state in
// force, and a slot that does not check, or names a drive, disk or
// directory the drive table does not allow, is never taken.
//
// The mount table itself (which disks each drive holds) never changes after
// mount and stays in the environment (drive_table.h).
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "platform/dos/drive_table.h"

namespace zarn::host {

inline constexpr char MACHINE_VARIABLE[] = "ZARN_MACHINE_FD";

// The most bytes of a drive's current directory (a DOS path below its root).
inline constexpr size_t MAX_CURRENT_DIR = 260;

// What a program's start leaves in the state: the most programs that may
// run nested at once (the first that dos starts is 1), and the most that
// one dos run may start.
inline constexpr uint32_t MAX_NESTED_PROGRAMS = 16;
inline constexpr uint32_t MAX_PROGRAMS_A_RUN = 4096;

// The counts beside the drives.
struct MachineCounts {
    uint32_t running = 0;          // programs started by dos or below it that have not ended
    uint32_t started = 0;          // programs started in this dos run
    uint32_t refused = 0;          // starts refused for MAX_PROGRAMS_A_RUN
    uint32_t archive_indexes = 0;  // archive indexes built in this run
    uint32_t output_error = 0;     // the first error writing the screen log or headless output; 0: none
};

// Makes the shared state for dos from `table` (the drives as mounted, the
// current drive chosen), on a descriptor its programs inherit, and notes it
// in the environment; the state of this process from then on. False (errno
// set) when it cannot be made.
bool make_machine(const DriveTable& table, const MachineCounts& counts);

// This process has a shared state (it runs under dos).
bool have_machine();

// Puts the shared state's current drive, current directories and disks into
// `table` (a table decoded from the environment); what does not fit the
// table is left as it was. No change without a shared state.
void refresh_from_machine(DriveTable& table);

// Writes `table`'s current drive, current directories and disks as the
// shared state; the counts stay. No change without one.
void publish_to_machine(const DriveTable& table);

// The counts as they are now; none without a shared state.
std::optional<MachineCounts> machine_counts();

// Changes the counts in place (`change` gets them as they are). False
// without a shared state.
bool change_machine_counts(const std::function<void(MachineCounts&)>& change);

// Records that output this program must not lose could not be written
// (error `error`), for dos to say at its end; the first such error stays.
void note_output_failure(int error);

// Records that output this program must not lose could not be written
// (error `error`), for dos to say at its end; the first such error stays.
void note_output_failure(int error);

// The drive table that dos left in the environment, with the shared state
// put into it; no table outside dos.
std::optional<DriveTable> load_machine_table();

}  // namespace zarn::host
