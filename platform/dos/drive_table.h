// The table of DOS drives over host directories, floppy images and disks in
// archives, as the `dos` launcher sets it up and every program started
// under it inherits it.
//
// A drive's disk is a host directory, a FAT image (an image file or a block
// device) or a disk in an archive (see drive_files.h for the back ends), with
// what its host file was when it was mounted. A drive is one disk, or several (a disk
// changer: the first is in the drive, swap_disk puts the next one in,
// wrapping round; with auto_swap, an open that does not find its file on the
// disk in a changer puts in the next disk that holds it, see HostDos). Each
// drive has its own current directory, kept as a DOS
// path below its root without a leading backslash ("" is the root,
// "GAMES\ZARN" a subdirectory). Under dos the current drive, directories and
// disks in the drives are the machine's, shared by every program
// (machine_state.h); the table in the environment holds the mounts.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/to_index.h"
#include "platform/files/file_identity.h"
#include "system/dos_services.h"

namespace zarn::host {

inline constexpr char DRIVE_TABLE_VARIABLE[] = "ZARN_DRIVES";

struct Drive {
    std::vector<std::string> disks;  // host directories, images or disks in archives; empty: not mounted
    // What each disk's host directory, image or archive file was when it
    // was mounted (device and inode), beside disks: a disk found again by
    // its path is that disk only while it is still the same file. None known
    // for a disk mounted without one: such a disk is never opened.
    std::vector<FileIdentity> identities;
    int disk_in_drive = 0;    // index into disks
    std::string current_dir;  // DOS path below the root, "" = root

    bool mounted() const { return !disks.empty(); }
    const std::string& root() const { return disks[to_index(disk_in_drive)]; }
    FileIdentity root_identity() const {
        const size_t at = to_index(disk_in_drive);
        return at < identities.size() ? identities[at] : FileIdentity{};
    }
};

struct DriveTable {
    std::array<Drive, DRIVE_COUNT> drives;  // index 0 is drive 1 (A)
    int current_drive = 0;                  // 1 = A; 0 when nothing is mounted
    bool auto_swap = false;                 // changers swap by themselves (dos --auto-swap)

    Drive* drive(int number);  // nullptr when not mounted or out of range
    const Drive* drive(int number) const;
    // The entry of drive `number` (1 = A, up to DRIVE_COUNT), mounted or not.
    Drive& entry(int number) { return drives[to_index(number - 1)]; }
    const Drive& entry(int number) const { return drives[to_index(number - 1)]; }
};

// The most disks one drive holds.
inline constexpr size_t MAX_DISKS_A_DRIVE = 1000;
// The most bytes the encoded table may take when a drive is mounted (see
// disk_mount.h). Linux
// passes at most 128 KiB in one environment entry; what is left over is room
// for the drives' current directories, which grow the table later.
inline constexpr size_t MAX_DRIVE_TABLE_BYTES = 100 * 1024;

// Puts the next disk of a changer into the drive, wrapping round, and goes
// back to its root directory. Returns the new disk index; no change (and -1)
// for a drive with one disk or none.
int swap_disk(DriveTable& table, int drive);

// Puts disk `index` of a drive into it and goes back to its root
// directory, as a swap does; false (and no change) for an index the drive
// does not have.
bool put_disk(DriveTable& table, int drive, int index);

// The lowest-lettered drive with several disks, 0 when there is none.
int first_changer(const DriveTable& table);

// The whole table as one environment value, and back. decode gives no table
// for anything it did not write.
std::string encode_drive_table(const DriveTable& table);
std::optional<DriveTable> decode_drive_table(std::string_view text);

// Reads the table from the environment variable; no table when it is absent
// or damaged.
std::optional<DriveTable> load_from_environment();

// The environment for a program started now: the entries of `base` (a
// null-terminated list of "NAME=VALUE", as environ is) without the drive
// table variable, then that variable holding `table`.
std::vector<std::string> environment_with_table(const char* const* base, const DriveTable& table);

}  // namespace zarn::host
