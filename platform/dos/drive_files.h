// What a drive's disk can do, behind one interface, and the one failure
// type of the drive layer. The back ends, each in a file of its own:
//
//   directory_files.h  a host directory, every name resolved beneath a
//                      descriptor of its root (platform/files/beneath.h)
//   image_files.h      a FAT12/FAT16 volume in an image file or block
//                      device, read-only
//   archive_files.h    a disk in an archive, read-only
//
// The path funnel (drive_paths.h) resolves a DOS path to a DrivePath on the
// disk in its drive; the disk's back end then does the operation on what
// the lookup found. disk_mount.h picks the back end for a disk.
//
// Failures are errno-style codes (ENOENT, EROFS, EXDEV...) in the value
// returned (base/result.h), never left in the global errno; dos_error_of
// makes DOS's error codes from them, in this one place. A disk that cannot
// be written refuses every write with EROFS, DOS's write-protect error
// ("Write protect error writing drive A").
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>
#include <string>
#include <type_traits>
#include <vector>

#include "base/result.h"
#include "platform/dos/dos_path_parser.h"
#include "platform/dos/free_space.h"
#include "platform/files/file_writer.h"
#include "platform/files/posix_files.h"
#include "platform/files/whole_file.h"
#include "system/dos_services.h"

namespace zarn::host {

enum class NodeKind : uint8_t {
    missing,  // nothing of that name
    file,     // a regular file
    directory,
    other,  // on a host directory: a device, FIFO or socket; DOS reads none of them
};

// What a back end keeps of a node its lookup found, for its own later calls
// on it (an image's directory entry, an archive's node number): opaque to
// everyone else, and small, so that a listing holds no resource per entry.
class NodeHandle {
public:
    static constexpr size_t SIZE = 32;
    template <typename T>
    void put(const T& value) {
        static_assert(std::is_trivially_copyable_v<T> && sizeof(T) <= SIZE);
        std::memcpy(bytes_.data(), &value, sizeof value);
    }
    template <typename T>
    T get() const {
        static_assert(std::is_trivially_copyable_v<T> && sizeof(T) <= SIZE);
        T value;
        std::memcpy(&value, bytes_.data(), sizeof value);
        return value;
    }

private:
    alignas(8) std::array<std::byte, SIZE> bytes_{};
};

class DriveFiles;

// What a DOS path leads to on its drive.
struct DrivePath {
    PathStatus status = PathStatus::ok;  // the fields below hold only when ok
    int drive = 0;                       // 1 = A
    std::string below_root;              // names below the root joined by "\", found ones as the disk spells them
    bool parent_exists = false;          // every name but the last was found as a directory
    NodeKind kind = NodeKind::missing;
    NodeHandle node;                          // the back end's own record of what was found
    std::shared_ptr<const DriveFiles> files;  // the disk it is on

    bool writable() const;  // the disk can be written (a host directory)
};

// A file open for reading, from its start on.
class DriveFile {
public:
    virtual ~DriveFile() = default;
    // Up to out.size() bytes from where the last read ended; 0 at the end.
    // EIO when the file cannot be read (a damaged image or archive).
    virtual HostResult<size_t> read(std::span<uint8_t> out) = 0;
    // The permission bits a copy of it gets.
    virtual unsigned mode() const = 0;
    // What it is on the host: a host directory's file; none known on an
    // image or in an archive.
    virtual FileIdentity identity() const { return {}; }
};

// A file open for writing, made by DriveFiles::open_for_writing.
using DriveWriter = FileWriter;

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

class DriveFiles {
public:
    virtual ~DriveFiles() = default;
    // Host directories can be written; images and archives cannot.
    virtual bool writable() const = 0;
    // What the disk is, in a few words: "folder", "FAT12 image of 1.44 MB",
    // "zip archive".
    virtual std::string what() const = 0;
    // Its names are code page 437 bytes (a FAT volume's), to be shown as
    // their glyphs; else they are the host's or the archive's own text.
    virtual bool names_in_cp437() const = 0;
    // The disk can be read now: its root found again and the same as when
    // it was mounted, and readable by this user.
    virtual bool reachable() const = 0;
    // The names (below the root, outermost first) looked up; the status is
    // ok, outside_mount or damaged. The drive number is left 0.
    virtual DrivePath look_up(const DosPathNames& parsed) const = 0;
    // Opens a file a lookup found (ENOENT, EISDIR, EACCES, ...).
    virtual HostResult<std::unique_ptr<DriveFile>> open(const DrivePath& file) const = 0;
    // The entries of a directory a lookup found, without "." and "..".
    virtual HostResult<std::vector<DriveEntry>> list(const DrivePath& directory) const = 0;
    // Whether a program may make a directory a lookup found its current
    // directory: 0, or why not (ENOTDIR, EACCES, ...).
    virtual int enter(const DrivePath& directory) const = 0;
    // A host directory a child program may work in for `directory`: a
    // descriptor it may fchdir to (close-on-exec, the caller closes it).
    // ENOTSUP on a disk that has no host directories.
    virtual HostResult<int> open_work_directory(const DrivePath& directory) const = 0;
    // What the file a lookup found is on the host, to tell whether two names
    // are one file; none known on an image or in an archive.
    virtual FileIdentity identity_of(const DrivePath& path) const = 0;
    // Free space as a DOS free-space query reports it (a host directory's
    // asked of the host through `query`).
    virtual HostResult<disk_free_info> free_space(const FreeSpaceQuery& query) const = 0;

    // The writes, each on what a lookup on this disk found. A regular file
    // is all that is opened for writing, deleted or renamed: a directory
    // gives EISDIR, a device, FIFO or socket EACCES. A disk that cannot be
    // written refuses each with EROFS.
    //
    // Opens a file for writing as `mode` says, with permission bits 0666
    // less the umask when it is created (EROFS, ENOENT when its directory
    // is missing, ...).
    virtual HostResult<std::unique_ptr<DriveWriter>> open_for_writing(const DrivePath& file, WriteMode mode) const = 0;
    // Each returns 0 or the code of the failure.
    virtual int make_directory(const DrivePath& directory) const = 0;
    virtual int remove_directory(const DrivePath& directory) const = 0;  // an empty one, never the root
    virtual int delete_file(const DrivePath& file) const = 0;
    // Renames a file to `to` on this disk, replacing a file there.
    virtual int rename(const DrivePath& from, const DrivePath& to) const = 0;
    // Where `target` (what a lookup found of a final name on this disk) is
    // written whole (platform/files/whole_file.h): the temporary made beside
    // it, renamed over it and removed, all by this back end.
    virtual std::unique_ptr<WholeFilePlace> whole_file_place(const DrivePath& target) const = 0;
};

// The DOS error code for the code of a failed file operation: EROFS is the
// write-protect error, ENOENT file not found, ENOTDIR and ENAMETOOLONG path
// not found, EMFILE and ENFILE too many open files, EIO (a damaged image or
// archive) the data error, anything else access denied. ENOENT becomes path
// not found when `parent_exists` is false.
int16_t dos_error_of(int error, bool parent_exists);

}  // namespace zarn::host
