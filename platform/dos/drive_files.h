// What a drive's disk holds, behind one interface: a host directory (names
// looked up ignoring case in the host file system), a FAT12/FAT16 volume
// in a floppy image file or block device, read-only, or a disk in an archive
// (archive_files.h), read-only.
//
// Every file operation of the DOS side goes through here: lookups, opening
// and reading files, listings, free space, and the writes (create or
// replace, append, make and remove a directory, delete, rename). The path
// funnel (resolve_drive_path) resolves a DOS path first; the disk's back end
// then does the operation. A host directory does the host calls on the host
// path the lookup gave; a disk that cannot be written (an image) refuses
// every write in one place, ReadOnlyFiles, with EROFS, which dos_error_of
// turns into DOS_WRITE_PROTECT and the programs report as DOS does
// ("Write protect error writing drive A"). An image is only ever opened
// O_RDONLY.
//
// A disk is opened for each use, so what is read is the disk in the drive
// now (a changer's swap, an image replaced between two programs).
#pragma once

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos/dos_path_parser.h"
#include "platform/dos/drive_table.h"
#include "platform/dos/fat_volume.h"
#include "platform/dos/free_space.h"
#include "platform/files/whole_file.h"
#include "system/dos_services.h"

namespace zarn::host {

enum class NodeKind : uint8_t {
    missing,  // nothing of that name
    file,     // a regular file
    directory,
    other,  // on a host directory: a device, FIFO or socket; DOS reads none of them
};

class DriveFiles;

// What a DOS path leads to on its drive.
struct DrivePath {
    PathStatus status = PathStatus::ok;  // the fields below hold only when ok
    int drive = 0;                       // 1 = A
    std::string below_root;              // names below the root joined by "\", found ones as the disk spells them
    std::string host_path;               // on a host directory: the host path; on an image: ""
    bool parent_exists = false;          // every name but the last was found as a directory
    NodeKind kind = NodeKind::missing;
    FatEntry entry;                           // on an image: the entry found
    size_t node = 0;                          // on an archive: the file or directory found
    std::shared_ptr<const DriveFiles> files;  // the disk it is on

    bool writable() const;  // the disk can be written (a host directory)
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

// A file open for writing, made by DriveFiles::open_for_writing.
class DriveWriter {
public:
    virtual ~DriveWriter() = default;
    // Writes all of `data` after what was written before; false when it
    // cannot (errno tells why; a write that wrote nothing sets EIO).
    virtual bool write(std::span<const uint8_t> data) = 0;
    // Gives the file permission bits `mode` (0777 at most); 0 or the errno.
    virtual int set_mode(unsigned mode) = 0;
    // Closes the file: 0, or the errno of a write-back that failed. Called
    // by the destructor when not called before.
    virtual int close() = 0;
    // The host descriptor behind it while open, -1 when there is none.
    virtual int descriptor() const { return -1; }
};

// How open_for_writing opens a file.
enum class WriteMode : uint8_t {
    replace,     // created, or emptied when it exists
    append,      // created, or written after its end when it exists
    create_new,  // created; EEXIST when anything of that name exists
};

// One entry of a listing.
struct DriveEntry {
    std::string name;
    bool directory = false;
    uint64_t size = 0;
};

// The entries in the disk's order; no value when the directory cannot be
// read.
using DriveListing = std::optional<std::vector<DriveEntry>>;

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

    // The writes, each on what a lookup on this disk found. A regular file
    // is all that is opened for writing, deleted or renamed: a directory
    // gives EISDIR, a device, FIFO or socket EACCES. A disk that cannot be
    // written refuses each with EROFS.
    //
    // Opens a file for writing as `mode` says, with permission bits 0666
    // less the umask when it is created; nullptr when it cannot be (errno
    // tells why: EROFS, ENOENT when its directory is missing, ...).
    virtual std::unique_ptr<DriveWriter> open_for_writing(const DrivePath& file, WriteMode mode) const = 0;
    // Each returns 0 or the errno of the failure.
    virtual int make_directory(const DrivePath& directory) const = 0;
    virtual int remove_directory(const DrivePath& directory) const = 0;  // an empty one
    virtual int delete_file(const DrivePath& file) const = 0;
    // Renames a file to `to` on this disk, replacing a file there.
    virtual int rename(const DrivePath& from, const DrivePath& to) const = 0;
};

// The base of a disk that is never written (an image): every write is
// refused here, with EROFS, DOS's write-protect error.
class ReadOnlyFiles : public DriveFiles {
public:
    bool writable() const final { return false; }
    std::unique_ptr<DriveWriter> open_for_writing(const DrivePath&, WriteMode) const final;
    int make_directory(const DrivePath&) const final { return refused(); }
    int remove_directory(const DrivePath&) const final { return refused(); }
    int delete_file(const DrivePath&) const final { return refused(); }
    int rename(const DrivePath&, const DrivePath&) const final { return refused(); }

private:
    static int refused() { return EROFS; }
};

// One step of a lookup on a read-only disk: what the name asked for is in
// the directory the walk has reached, with the name as the disk spells it.
enum class StepKind : uint8_t { file, directory, missing, not_directory, damaged };
struct LookupStep {
    StepKind kind = StepKind::missing;
    std::string spelled;
};

// A lookup on a disk whose directories `step` searches, ignoring case: it
// is given the names outermost first, and each call goes on from where the
// last one found a directory. The names found take the disk's spelling; the
// first one missing and those after it keep the name as given. The walk
// stops at the first name not found as a directory; damage on the way is
// status damaged. Drive, files and the back end's own fields are left to
// the caller.
template <typename Step>
DrivePath walk_disk_names(const std::vector<std::string>& names, Step&& step);

// The back end of a mounted FAT volume (from an image file, or an image
// held in memory).
std::shared_ptr<const DriveFiles> image_drive_files(FatVolume volume);

// The DOS error code for the errno of a failed file operation: EROFS is the
// write-protect error, ENOENT file not found, ENOTDIR and ENAMETOOLONG path
// not found, EMFILE and ENFILE too many open files, anything else access
// denied. ENOENT becomes path not found when `parent_exists` is false.
int16_t dos_error_of(int error, bool parent_exists);

// The file open as `open` (on a host directory) is the one `path` leads to
// (the same device and inode). Files on an image are never the same as a
// host file: no host path reaches an image that is mounted.
bool same_drive_file(const DriveFile& open, const DrivePath& path);

// What a disk path in the drive table is: a directory, an image (a regular
// file or block device), a disk inside an archive (its name holds
// ARCHIVE_MEMBER_MARK, see disk_archive.h), or nothing there.
enum class DiskKind : uint8_t { none, directory, image, archive };
DiskKind disk_kind(const std::string& disk);

// The disk can be read now: a directory this user may list and enter, an
// image or archive this user may read.
bool disk_reachable(const std::string& disk);

// The back end of a disk: a host directory, an image mounted now, or a disk
// in an archive; nullptr when the disk is none or cannot be opened.
std::shared_ptr<const DriveFiles> open_drive_files(const std::string& disk);

// What parse_dos_path gave looked up on the disk in its drive, through the
// disk's back end: a path it refused keeps its status, and the status is
// not_ready when the disk cannot be opened.
DrivePath look_up_on_drive(const DriveTable& table, const DosPathNames& parsed);

// A DOS path looked up on the disk in its drive: parse_dos_path, then
// look_up_on_drive.
DrivePath resolve_drive_path(const DriveTable& table, std::string_view path);

// The whole of a file a lookup found, read through its back end (a batch
// file); no value when it cannot be opened or read.
std::optional<std::string> read_drive_file(const DrivePath& file);

// Where a file of a writable drive is written whole (platform/files/
// whole_file.h): `target` is what a lookup found of the final name; the
// temporary file is made beside it, renamed over it and removed, all
// through the disk's back end. On a disk that cannot be written the final
// name is refused with EROFS, before its kind is looked at.
std::unique_ptr<WholeFilePlace> drive_place(const DrivePath& target);

// A writer over host descriptor `fd`, which it owns from now on (a host
// directory's file open for writing).
std::unique_ptr<DriveWriter> host_writer(int fd);

// What copy_drive_file did: 0s on success, else which side failed.
struct CopyOutcome {
    bool read_failed = false;  // the source could not be read (damage, I/O error)
    int write_error = 0;       // the errno of the write that failed
    bool ok() const { return !read_failed && write_error == 0; }
};

// Copies the rest of `in` into `out` (a write that wrote nothing and set no
// errno counts as EIO).
CopyOutcome copy_drive_file(DriveFile& in, DriveWriter& out);
CopyOutcome copy_drive_file(DriveFile& in, WholeFile& out);

// ---- walk_disk_names ----

// What the walk has made of the names so far; the body of walk_disk_names
// that does not depend on the step.
struct NameWalk {
    NameWalk() {
        out.kind = NodeKind::directory;  // the root
        out.parent_exists = true;
    }
    DrivePath out;
    std::vector<std::string> spelled;
    // Takes one step's result; false when the walk ends here.
    bool take(LookupStep& found, size_t name_count);
    DrivePath finish(const std::vector<std::string>& names);
};

template <typename Step>
DrivePath walk_disk_names(const std::vector<std::string>& names, Step&& step) {
    NameWalk walk;
    for (const std::string& name : names) {
        if (walk.out.kind != NodeKind::directory) {
            // A name inside a file: the path leads nowhere.
            walk.out.kind = NodeKind::missing;
            walk.out.parent_exists = false;
            break;
        }
        LookupStep found = step(name);
        if (found.kind == StepKind::damaged) return path_failure<DrivePath>(PathStatus::damaged);
        if (!walk.take(found, names.size())) break;
    }
    return walk.finish(names);
}

}  // namespace zarn::host
