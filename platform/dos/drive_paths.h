// The path funnel: every DOS path a program of the DOS side names goes
// through here to the disk in its drive and that disk's back end
// (drive_files.h), and the few things done with what a lookup found that
// are the same on every disk: reading a whole file, telling two names apart,
// writing a file whole, copying one file into another.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/dos/dos_path_parser.h"
#include "platform/dos/drive_files.h"
#include "platform/dos/drive_table.h"
#include "platform/files/whole_file.h"

namespace zarn::host {

// The back end of the disk in drive `drive` now; nullptr when the drive is
// not mounted or its disk cannot be opened (disk_mount.h: open_drive_files).
std::shared_ptr<const DriveFiles> drive_files_now(const DriveTable& table, int drive);

// What parse_dos_path gave looked up on the disk in its drive, through the
// disk's back end: a path it refused keeps its status, and the status is
// not_ready when the disk cannot be opened.
DrivePath look_up_on_drive(const DriveTable& table, const DosPathNames& parsed);

// A DOS path looked up on the disk in its drive: parse_dos_path, then
// look_up_on_drive.
DrivePath resolve_drive_path(const DriveTable& table, std::string_view path);

// The first other disk of drive `drive`, from the one after the disk in it
// on (wrapping round), on which `path` is a file; the table with that disk
// put in (which goes back to its root) and the path found there. None when
// no other disk of the drive can be read and holds it.
struct DiskHolding {
    DriveTable table;
    DrivePath file;
};
std::optional<DiskHolding> other_disk_holding(const DriveTable& table, int drive, std::string_view path);

// A DOS path looked up for reading a file. With the table's auto_swap, a
// file that the disk in a changer drive lacks is sought on the drive's other
// disks, from the next one on (wrapping round): the first that holds it is
// put into the drive, in `table` and in the machine's shared state (so the
// swap stays for every program, as a disk put in by hand does), and the
// path is looked up there. `swapped` says whether a disk went in.
DrivePath resolve_for_reading(DriveTable& table, std::string_view path, bool* swapped = nullptr);

// The whole of a file a lookup found, read through its back end (a batch
// file); no value when it cannot be opened or read.
std::optional<std::string> read_drive_file(const DrivePath& file);

// The file open as `open` is the one `path` leads to (the same device and
// inode on the host). Files on an image or in an archive are never the same
// as a host file: no host path reaches a disk that is mounted.
bool same_drive_file(const DriveFile& open, const DrivePath& path);

// Where a file of a drive is written whole (platform/files/whole_file.h):
// `target` is what a lookup found of the final name; its disk's back end
// makes the temporary beside it, renames it over it and removes it. On a
// disk that cannot be written the final name is refused with EROFS, before
// its kind is looked at.
std::unique_ptr<WholeFilePlace> drive_place(const DrivePath& target);

// What copy_drive_file did: 0s on success, else which side failed.
struct CopyOutcome {
    bool read_failed = false;  // the source could not be read (damage, I/O error)
    int write_error = 0;       // the code of the write that failed
    bool ok() const { return !read_failed && write_error == 0; }
};

// Copies the rest of `in` into `out`, every byte through the writer.
CopyOutcome copy_drive_file(DriveFile& in, DriveWriter& out);
CopyOutcome copy_drive_file(DriveFile& in, WholeFile& out);

}  // namespace zarn::host
