// What a disk set is made of: the rules that decide, from what the top of a
// host folder or of an archive holds, whether it is one disk, a changer
// over several, or a wrapper to look inside. The same rules serve both; the
// callers (disk_mount.cpp for host folders, archive_files.cpp for archives)
// act on the answer.
//
// - Left out when deciding, and never a disk: a desktop's or a version
//   control's own files (__MACOSX/, .DS_Store, ._*, Thumbs.db, desktop.ini,
//   .git/) and text, picture and document files beside the disks (README*,
//   *.TXT, *.NFO, *.DIZ, *.PDF, *.HTM*, *.JPG, *.PNG, *.URL), any case.
// - A disk folder's name carries "disk" and a number after it ("disk1",
//   "Disk 2", "DISK_3", "Zarn (Disk 4 of 4)"); or the top's folders are
//   numbered exactly 1 to N, each by its last run of digits ("ZARN1",
//   "ZARN2"; not "DOS6" beside "WIN31").
// - Of what is left: two or more disk folders, images or archives are a
//   changer, in natural order; one image or archive is that disk; one folder
//   is a wrapper; anything else (another file, a folder that is no disk
//   folder) makes the top one disk.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zarn::host {

// One name at the top of a set.
struct SetEntry {
    std::string name;
    bool folder = false;
};

// A name left out of the set, and why ("a desktop's own file").
struct LeftOut {
    std::string name;
    std::string_view why;
};

enum class SetKind : uint8_t {
    one_disk,  // the top itself is the disk
    changer,   // disks: the entries that are its disks, in order
    wrapper,   // disks[0]: the one folder around everything
    single,    // disks[0]: the one image or archive that is the disk
};

struct SetShape {
    SetKind kind = SetKind::one_disk;
    std::vector<SetEntry> disks;    // the entries, as above
    std::vector<LeftOut> left_out;  // the names left out when deciding
};

// Why a name at a set's top is left out; "" when it is not.
std::string_view left_out_because(std::string_view name, bool folder);

// A name that floppy images come as: .img, .ima, .vfd, .flp, .dsk, any case.
bool image_name(std::string_view name);
// A name that archives come as (.zip, .7z, .rar, .tar, .tgz, .tar.gz ...).
bool archive_name(std::string_view name);

// Natural order: runs of digits compare by value, other bytes ignoring
// ASCII case; names equal so far compare byte for byte.
bool natural_less(std::string_view a, std::string_view b);

// The number of a disk folder's name ("Disk 2" is 2), 0 when it has none.
int disk_number(std::string_view name);

// The shape of a top holding `top` (each name once). With
// `archives_are_disks` false (inside an archive), an archive among them is
// an ordinary file.
SetShape shape_of(std::span<const SetEntry> top, bool archives_are_disks);

// The numbers missing from a set whose disks are named `names` (their
// names as in the set), when every name gives a number ("Disk 1", "Disk 2",
// "Disk 4" miss 3); none when a name gives none.
std::vector<int> missing_disk_numbers(std::span<const std::string> names);

}  // namespace zarn::host
