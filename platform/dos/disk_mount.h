// Mounting disks on drives, for `dos --mount`: what a disk name is, and the
// checks that keep every disk that cannot be written out of reach of the
// drives that can.
//
// A program may write a drive's host directory, and nothing else, so no
// writable directory may reach another drive's disk or an image: two
// directory drives may not be the same directory or lie one inside the
// other, and no image may be reachable from a directory, of another drive or
// of the same changer, under any name. Images are known by what they are on
// the host (device and inode; a block device by the device it stands for),
// not by their paths (an archive's disks by the archive file's): the image itself inside the directory, a hard link to
// it, a symbolic link leading to it or to a directory around it, and a
// device node for the same block device are all refused.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "platform/dos/drive_files.h"
#include "platform/dos/drive_table.h"

namespace zarn::host {

// What a disk path in the drive table is: a directory, an image (a regular
// file or block device), a disk inside an archive (its name holds
// ARCHIVE_MEMBER_MARK, see disk_archive.h), or nothing there.
enum class DiskKind : uint8_t { none, directory, image, archive };
DiskKind disk_kind(const std::string& disk);

// The back end of a disk as the drive table holds it (its path and what it
// was when mounted): a host directory (directory_files.h), an image mounted
// now (image_files.h) or a disk in an archive (archive_files.h); nullptr
// when it cannot be opened now, or what is found there is not the file
// that was mounted.
std::shared_ptr<const DriveFiles> open_drive_files(const std::string& disk, FileIdentity mounted);

// The disk can be read now: found again as the file that was mounted, a
// directory this user may list and enter, an image or archive this user may
// read. Cheaper than open_drive_files: nothing is mounted or indexed.
bool disk_reachable(const std::string& disk, FileIdentity mounted);

// What canonical_disks makes of a disk name: the disks it stands for, or
// why it does not mount.
using CanonicalDisks = Result<std::vector<std::string>>;

// The canonical absolute path (symbolic links resolved) of a disk given as
// `given`, a directory or an image that mounts; for an archive, the disks
// in it as the drive table names them (see disk_archive.h): several for an
// archive of images or of folders, and the archive's notes on members left
// out added to `notes` when given. Else the one-line error ("no such
// directory or image: X", "neither a directory nor an image file or block
// device: X" for a path that is there but is neither, or what the file is
// and why it does not mount, "X: ..." (disk_content.h)).
CanonicalDisks canonical_disks(const std::string& given, std::vector<std::string>* notes = nullptr);

// What add_mount did: mounted, or refused with a one-line reason.
using MountResult = Result<void>;

// "X=DISK[,DISK...]" as given to `dos --mount`, each DISK a directory, an
// image or an archive (one or more disks); ",," stands for a comma in a name. Refuses a bad letter, a letter
// already mounted, a disk that does not exist, an image that does not mount,
// more than MAX_DISKS_A_DRIVE disks, a disk that another drive's directory
// reaches or that reaches another drive's disk (see above), an image that a
// directory of the same changer reaches, or a table whose encoding would
// exceed MAX_DRIVE_TABLE_BYTES; and then leaves the table as it was. The
// same image on two drives is allowed: neither can write it. Disks are
// stored as canonical absolute host paths, each with what its host file is
// now (Drive::identities): from then on a disk is only ever opened as that
// file. The first drive mounted becomes the current drive. When it mounts,
// the archives' notes on members left out (one line each, to be shown once)
// are added to `notes` when given.
MountResult add_mount(DriveTable& table, std::string_view mount, std::vector<std::string>* notes = nullptr);

}  // namespace zarn::host
