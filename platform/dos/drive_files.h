// What a drive's disk holds, behind one interface: a host directory (names
// looked up ignoring case in the host file system) or a FAT12/FAT16 volume
// in a floppy image file or block device, read-only.
//
// Everything the DOS side reads goes through here: lookups, opening and
// reading files, listings, free space. Writes stay host-directory
// operations on the host path a lookup gives; a disk that is not writable
// (an image) has no host path, and every write on it fails as on a
// write-protected disk (DOS error 19). An image is only ever opened
// O_RDONLY.
//
// A disk is opened for each use, so what is read is the disk in the drive
// now (a changer's swap, an image replaced between two programs).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos/dos_path_names.h"
#include "platform/dos/drive_table.h"
#include "platform/dos/fat_volume.h"
#include "platform/dos/free_space.h"
#include "system/dos_services.h"

namespace zarn::host {

enum class NodeKind : uint8_t {
    missing,     // nothing of that name
    file,        // a regular file
    directory,
    other,       // on a host directory: a device, FIFO or socket; DOS reads none of them
};

class DriveFiles;

// What a DOS path leads to on its drive.
struct DrivePath {
    PathStatus status = PathStatus::ok;   // the fields below hold only when ok
    int drive = 0;                // 1 = A
    std::string below_root;       // names below the root joined by "\", found ones as the disk spells them
    std::string host_path;        // on a host directory: the host path; on an image: ""
    bool parent_exists = false;   // every name but the last was found as a directory
    NodeKind kind = NodeKind::missing;
    FatEntry entry;               // on an image: the entry found
    std::shared_ptr<const DriveFiles> files;   // the disk it is on

    bool writable() const;        // the disk can be written (a host directory)
};

// A file open for reading, from its start on.
class DriveFile {
public:
    virtual ~DriveFile() = default;
    // Up to out.size() bytes from where the last read ended; 0 at the end.
    // -1 when the file cannot be read (an I/O error, a damaged image): errno
    // tells why (EIO for damage).
    virtual long read(std::span<uint8_t> out) = 0;
    // The permission bits a copy of it gets.
    virtual unsigned mode() const = 0;
    // The host descriptor behind it, -1 on an image.
    virtual int descriptor() const { return -1; }
};

// One entry of a listing.
struct DriveEntry {
    std::string name;
    bool directory = false;
    uint64_t size = 0;
};

struct DriveListing {
    bool ok = false;
    std::vector<DriveEntry> entries;   // in the disk's order
};

class DriveFiles {
public:
    virtual ~DriveFiles() = default;
    // Host directories can be written; images cannot.
    virtual bool writable() const = 0;
    // The names (below the root, outermost first) looked up; the status is
    // ok, outside_mount or damaged. The drive number is left 0.
    virtual DrivePath look_up(const DosPathNames& parsed) const = 0;
    // Opens a file a lookup found; nullptr when it cannot be (errno tells
    // why: ENOENT, EISDIR, EACCES, ...).
    virtual std::unique_ptr<DriveFile> open(const DrivePath& file) const = 0;
    // The entries of a directory a lookup found, without "." and "..".
    virtual DriveListing list(const DrivePath& directory) const = 0;
    // Free space as a DOS free-space query reports it (a host directory's
    // asked of the host through `query`); no value when it cannot be asked.
    virtual std::optional<disk_free_info> free_space(const FreeSpaceQuery& query) const = 0;
};

// What a disk path in the drive table is: a directory, an image (a regular
// file or block device), or nothing there.
enum class DiskKind : uint8_t { none, directory, image };
DiskKind disk_kind(const std::string& disk);

// The disk can be read now: a directory this user may list and enter, an
// image this user may read.
bool disk_reachable(const std::string& disk);

// What canonical_disk makes of a disk name: its path, or why it does not mount.
struct CanonicalDisk {
    std::string path;    // "" when the disk does not mount
    std::string error;   // one line when it does not, else ""
    bool ok() const { return !path.empty(); }
};

// For `dos --mount`: the canonical absolute path (symbolic links resolved)
// of a disk given as `given`, a directory or an image that mounts; else the
// one-line error ("no such directory or image: X", "neither a directory nor
// an image file or block device: X" for a path that is there but is neither,
// or the image's own reason, "X: ...").
CanonicalDisk canonical_disk(const std::string& given);

// The back end of a disk: a host directory, else an image mounted now;
// nullptr when the disk is neither or its image cannot be mounted.
std::shared_ptr<const DriveFiles> open_drive_files(const std::string& disk);

// A DOS path looked up on the disk in its drive: parse_dos_path, then the
// disk's back end. The status is not_ready when the disk cannot be opened.
DrivePath resolve_drive_path(const DriveTable& table, std::string_view path);

// The whole of a file a lookup found, read through its back end (a batch
// file); no value when it cannot be opened or read.
std::optional<std::string> read_drive_file(const DrivePath& file);

// What copy_drive_file did: 0s on success, else which side failed.
struct CopyOutcome {
    bool read_failed = false;   // the source could not be read (damage, I/O error)
    int write_error = 0;        // the errno of the write that failed
    bool ok() const { return !read_failed && write_error == 0; }
};

// Copies the rest of `in` to host descriptor `out` (a write that wrote
// nothing and set no errno counts as EIO).
CopyOutcome copy_drive_file(DriveFile& in, int out);

}  // namespace zarn::host
