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
#include "platform/dos/disk_set.h"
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

// The name a disk has in its set, for people: the last name of its host
// path or of its folder or image in an archive ("Disk 2", "disk2.img"); a
// whole archive's own file name.
std::string disk_set_name(const std::string& disk);

// How a disk name is taken: by the rules of disk sets (disk_set.h: a folder
// or an archive holding disk folders, images or archives is a changer over
// them), or as one disk whatever it holds.
enum class MountAs : uint8_t { set, one_disk };

// The disks a disk name stands for, in order, with the names of the set
// that are on none of them; changer: more than one disk can come of it.
struct DiskSet {
    std::vector<std::string> disks;
    std::vector<LeftOut> left_out;   // as paths below the name given
    std::vector<std::string> notes;  // the archives' lines on members left out
    bool changer = false;
};
using DiskSetResult = Result<DiskSet>;

// The disks of a disk given as `given`: canonical absolute paths (symbolic
// links resolved) of directories and images; for an archive, the disks in
// it as the drive table names them (see disk_archive.h). Taken `as` a set,
// a directory is one disk or the changer its top makes (its one folder's
// top, when that makes a changer), an archive is the changer or disk its
// members make; as one disk, the directory or the archive's whole root. Else
// the one-line error ("no such directory or image: X" with how to make the
// directory, "neither a directory nor an image file or block device: X" for
// a path that is there but is neither, or what the file is and why it does
// not mount, "X: ..." (disk_content.h)).
DiskSetResult canonical_disks(const std::string& given, MountAs as);

// What add_mount did: mounted, or refused with a one-line reason.
using MountResult = Result<void>;

// What add_mount found beside the disks it mounted.
struct MountReport {
    std::vector<LeftOut> left_out;   // names of the sets on no disk
    std::vector<std::string> notes;  // lines on archive members left out
};

// "X=DISK[,DISK...]" as given to `dos --mount`, each DISK a directory, an
// image or an archive (one or more disks, see canonical_disks); ",," stands
// for a comma in a name. With MountAs::one_disk (`dos --disk`), each DISK is
// one disk whatever it holds. `left_out`, when given, gets the names of the
// sets that are on no disk. Refuses a bad letter, a letter
// already mounted, a disk that does not exist, an image that does not mount,
// more than MAX_DISKS_A_DRIVE disks, a disk that another drive's directory
// reaches or that reaches another drive's disk (see above), an image that a
// directory of the same changer reaches, or a table whose encoding would
// exceed MAX_DRIVE_TABLE_BYTES; and then leaves the table as it was. The
// same image on two drives is allowed: neither can write it. Disks are
// stored as canonical absolute host paths, each with what its host file is
// now (Drive::identities): from then on a disk is only ever opened as that
// file. The first drive mounted becomes the current drive. `report`, when
// given, gets the names of the sets that are on no disk and the archives'
// lines on members left out (to be shown once).
MountResult add_mount(DriveTable& table, std::string_view mount, MountAs as = MountAs::set,
                      MountReport* report = nullptr);

}  // namespace zarn::host
