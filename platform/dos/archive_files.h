// Disks in archives as drive back ends, read-only (see disk_archive.h for
// what an archive may hold and how its members make disks).
//
// A folder of an archive, or the whole of one, is a disk whose files are
// the members below it: DOS sees those whose every name is an 8.3 name
// (others are left out, as an image leaves out long names), looked up
// without regard to case; a folder that only members' names imply is there
// too. Opening a file starts a pass over the archive that streams that
// member; a damaged one fails its read with EIO ("Data error reading drive
// A"), and so does its open when the data before it in the archive does
// not decode. Free space is 0; every write is refused with the write-protect
// error (ReadOnlyFiles). An image member is read whole into memory and
// mounted as a FAT volume.
//
// The archive is only ever opened for reading. A process indexes an archive
// once and keeps the index, and the image volumes it mounted, for as long as
// the archive on the host is the same file (device, inode, size and
// modification time); the cache is not for use from several threads.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos/disk_archive.h"
#include "platform/dos/drive_files.h"
#include "platform/dos/fat_volume.h"

namespace zarn::host {

// What makes the back end of a FAT volume (image_drive_files, given by the
// factory in disk_mount.cpp, so that no back end includes another).
using ImageBackEnd = std::shared_ptr<const DriveFiles> (*)(FatVolume volume);

// The back end of a disk in an archive: the members below a folder, or an
// image member mounted by `image_back_end`; nullptr when the archive cannot
// be opened or indexed now, is not the file `mounted` (when known), or holds
// no such disk.
std::shared_ptr<const DriveFiles> open_archive_files(const ArchiveDisk& disk, FileIdentity mounted,
                                                     ImageBackEnd image_back_end);

// What mounting an archive gives: its disks as the drive table names them,
// in order, or one line saying why it does not mount, with whether the file
// is an archive at all, and what the library made of its bytes, beside it
// (as ArchiveIndex).
struct ArchiveMount {
    std::string error;               // one line when it does not mount, else ""
    bool recognised = false;         // the library knew the archive's format
    bool library_missing = false;    // the library could not be loaded (the error says so)
    std::string damage;              // the library's reason when it could not read the bytes
    std::string compression;         // a compression undone with no archive found inside
    std::vector<std::string> disks;  // when ok
    std::vector<LeftOut> left_out;   // the names at its top that are on no disk
    std::vector<std::string> notes;  // when ok: members left out, a line each
    bool ok() const { return error.empty(); }
};

// Mounts the archive at canonical path `path` (`given` names it in the
// error): indexed with every member's start decoded, its disks as its
// layout makes them (or, `whole`, its root as one disk), and every image
// member that is a disk mounted once as a check.
ArchiveMount mount_archive(const std::string& path, std::string_view given, bool whole);

}  // namespace zarn::host
