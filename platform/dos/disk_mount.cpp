#include "platform/dos/disk_mount.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <optional>
#include <vector>

#include "base/grouped_digits.h"
#include "platform/dos/archive_files.h"
#include "platform/dos/directory_files.h"
#include "platform/dos/disk_archive.h"
#include "platform/dos/disk_content.h"
#include "platform/dos/disk_set.h"
#include "platform/dos/fat_volume.h"
#include "platform/dos/host_path_walk.h"
#include "platform/dos/image_files.h"
#include "platform/files/posix_files.h"

namespace zarn::host {

namespace {

// The disk names of a mount's "DISK[,DISK...]": a single comma separates
// two, ",," is a comma in a name.
std::vector<std::string> split_disks(std::string_view list) {
    std::vector<std::string> names(1);
    for (size_t i = 0; i < list.size(); ++i) {
        if (list[i] != ',') {
            names.back() += list[i];
        } else if (i + 1 < list.size() && list[i + 1] == ',') {
            names.back() += ',';
            ++i;
        } else {
            names.emplace_back();
        }
    }
    return names;
}

// A disk and what its host file or directory is, asked once a disk. A disk
// in an archive is known by the archive file.
struct KnownDisk {
    std::string path;    // the host path: the directory, the image, the archive
    bool image = false;  // an image or an archive: never written
    struct stat st {};
};

std::vector<KnownDisk> known(const std::vector<std::string>& disks) {
    std::vector<KnownDisk> out;
    out.reserve(disks.size());
    for (const std::string& disk : disks) {
        const ArchiveDisk in_archive = split_archive_disk(disk);
        KnownDisk k{in_archive.in_archive ? in_archive.archive : disk};
        k.image = stat(k.path.c_str(), &k.st) == 0 && (S_ISREG(k.st.st_mode) || S_ISBLK(k.st.st_mode));
        out.push_back(std::move(k));
    }
    return out;
}

// `st` (of a path, symbolic links followed) is image `image` itself: the
// same file, or a device node of the same block device.
bool is_that_image(const struct stat& st, const KnownDisk& image) {
    if (st.st_dev == image.st.st_dev && st.st_ino == image.st.st_ino) return true;
    return S_ISBLK(st.st_mode) && S_ISBLK(image.st.st_mode) && st.st_rdev == image.st.st_rdev;
}

// The first name below host directory `dir` (searched whole, symbolic links
// not followed down) by which `image` can be reached: a hard link, a device
// node of the same block device, or a symbolic link that leads to the image
// or to a directory holding it. Nothing when there is none.
std::optional<std::string> alias_inside(const std::string& dir, const KnownDisk& image) {
    std::vector<std::string> pending{dir};
    while (!pending.empty()) {
        const std::string current = std::move(pending.back());
        pending.pop_back();
        const HostResult<std::vector<std::string>> names = list_directory(current);
        if (!names.ok()) continue;
        for (const std::string& name : names.value) {
            const std::string path = join_host_path(current, name);
            struct stat st {};
            if (lstat(path.c_str(), &st) != 0) continue;
            if (S_ISDIR(st.st_mode)) {
                pending.push_back(path);
                continue;
            }
            if (S_ISLNK(st.st_mode)) {
                if (stat(path.c_str(), &st) != 0) continue;
                if (S_ISDIR(st.st_mode)) {
                    const std::string target = real_host_path(path);
                    if (!target.empty() && path_within(image.path, target)) return path;
                    continue;
                }
            }
            if (is_that_image(st, image)) return path;
        }
    }
    return std::nullopt;
}

// How writable directory `dir` reaches image `image`; "" when it does not.
std::string image_reached(const KnownDisk& image, const KnownDisk& dir) {
    if (path_within(image.path, dir.path)) return "the image " + image.path + " lies inside " + dir.path;
    if (const std::optional<std::string> alias = alias_inside(dir.path, image))
        return *alias + " inside " + dir.path + " leads to the image " + image.path;
    return {};
}

// How disk `mine` and another drive's disk `theirs` overlap so that writes
// through one drive could change the other's disk; "" when they do not. Only
// a directory can be written: two images never overlap (the same image on
// two drives is only ever read).
std::string overlap(const KnownDisk& mine, const KnownDisk& theirs) {
    if (mine.image && theirs.image) return {};
    if (mine.image) return image_reached(mine, theirs);
    if (theirs.image) return image_reached(theirs, mine);
    if (mine.path == theirs.path || (mine.st.st_dev == theirs.st.st_dev && mine.st.st_ino == theirs.st.st_ino))
        return mine.path + " is the same as " + theirs.path;
    if (path_within(mine.path, theirs.path)) return mine.path + " lies inside " + theirs.path;
    if (path_within(theirs.path, mine.path)) return theirs.path + " lies inside " + mine.path;
    return {};
}

// How a changer's directory reaches one of its own images; "" when none
// does. (Its directories may overlap each other: only one is in at a time.)
std::string changer_overlap(const std::vector<KnownDisk>& disks) {
    for (const KnownDisk& image : disks) {
        if (!image.image) continue;
        for (const KnownDisk& dir : disks) {
            if (dir.image) continue;
            if (std::string how = image_reached(image, dir); !how.empty()) return how;
        }
    }
    return {};
}

// What the host file of canonical disk `disk` is now: the directory, the
// image, the archive that holds it. None known when it cannot be opened.
FileIdentity identity_now(const std::string& disk) {
    const ArchiveDisk in_archive = split_archive_disk(disk);
    const std::string& path = in_archive.in_archive ? in_archive.archive : disk;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return {};
    const FileIdentity id = identity_of(fd);
    close(fd);
    return id;
}

}  // namespace

DiskKind disk_kind(const std::string& disk) {
    if (const ArchiveDisk in_archive = split_archive_disk(disk); in_archive.in_archive) {
        struct stat st {};
        return stat(in_archive.archive.c_str(), &st) == 0 && S_ISREG(st.st_mode) ? DiskKind::archive : DiskKind::none;
    }
    struct stat st {};
    if (stat(disk.c_str(), &st) != 0) return DiskKind::none;
    if (S_ISDIR(st.st_mode)) return DiskKind::directory;
    if (S_ISREG(st.st_mode) || S_ISBLK(st.st_mode)) return DiskKind::image;
    return DiskKind::none;
}

std::shared_ptr<const DriveFiles> open_drive_files(const std::string& disk, FileIdentity mounted) {
    if (!mounted.known()) return nullptr;
    if (const ArchiveDisk in_archive = split_archive_disk(disk); in_archive.in_archive)
        return open_archive_files(in_archive, mounted, image_drive_files);
    // Opened first and looked at after, so what is opened is what is checked.
    HostResult<std::shared_ptr<const DriveFiles>> directory = directory_drive_files(disk, mounted);
    if (directory.ok()) return std::move(directory.value);
    if (directory.error != ENOTDIR) return nullptr;
    FatMount mount = open_fat_image(disk, mounted);
    if (mount.volume) return image_drive_files(std::move(*mount.volume));
    return nullptr;
}

bool disk_reachable(const std::string& disk, FileIdentity mounted) {
    if (!mounted.known()) return false;
    const ArchiveDisk in_archive = split_archive_disk(disk);
    if (!in_archive.in_archive) {
        const HostResult<std::shared_ptr<const DriveFiles>> directory = directory_drive_files(disk, mounted);
        if (directory.ok()) return directory.value->reachable();
        if (directory.error != ENOTDIR) return false;
    }
    // An image or an archive: the same file, open for reading.
    return identity_now(disk) == mounted;
}

namespace {

// A path as a shell takes it: quoted when it holds more than letters,
// digits and "_./-+,:@%".
std::string shell_word(std::string_view path) {
    const bool plain = !path.empty() && std::all_of(path.begin(), path.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               std::string_view("_./-+,:@%").find(c) != std::string_view::npos;
    });
    if (plain) return std::string(path);
    std::string quoted = "'";
    for (const char c : path) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

// `name` of a set, seen from the set's top below `prefix` ("" or "NAME/").
std::vector<LeftOut> below(std::string_view prefix, std::vector<LeftOut> names) {
    for (LeftOut& out : names) out.name = std::string(prefix) + out.name;
    return names;
}

DiskSetResult disks_of(const std::string& given, MountAs as, int depth);

// The disks of host folder `dir` (a canonical path) by the rules of disk
// sets: the folder itself, or the changer its top (or the top of the one
// folder in it) makes. A folder that cannot be listed is the one disk.
DiskSetResult folder_set(const std::string& dir, int depth) {
    const DiskSet one{{dir}, {}, {}, false};
    const HostResult<std::vector<std::string>> names = list_directory(dir);
    if (!names.ok()) return one;
    std::vector<SetEntry> top;
    top.reserve(names.value.size());
    for (const std::string& name : names.value) {
        struct stat st {};
        const bool folder = stat(join_host_path(dir, name).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
        top.push_back({name, folder});
    }
    const SetShape shape = shape_of(top, true);
    if (shape.kind == SetKind::one_disk) return one;
    const std::vector<LeftOut> left_out = shape.left_out;
    if (shape.kind == SetKind::wrapper) {
        const std::string inside = real_host_path(join_host_path(dir, shape.disks[0].name));
        if (depth >= MAX_WRAPPERS || inside.empty()) return one;
        DiskSetResult inner = folder_set(inside, depth + 1);
        if (!inner.ok() || !inner.value.changer) return one;
        DiskSet set = std::move(inner.value);
        std::vector<LeftOut> all = left_out;
        for (LeftOut& out : below(shape.disks[0].name + "/", std::move(set.left_out))) all.push_back(std::move(out));
        set.left_out = std::move(all);
        return set;
    }
    DiskSet set{{}, left_out, {}, shape.kind == SetKind::changer};
    for (const auto& [name, is_folder] : shape.disks) {
        const std::string path = join_host_path(dir, name);
        if (is_folder) {
            const std::string folder = real_host_path(path);
            if (folder.empty()) return Failure{"cannot open " + path};
            set.disks.push_back(folder);
            continue;
        }
        DiskSetResult disks = disks_of(path, MountAs::set, depth + 1);
        if (!disks.ok()) return Failure{std::move(disks.error)};
        set.changer = set.changer || disks.value.changer;
        for (std::string& disk : disks.value.disks) set.disks.push_back(std::move(disk));
        for (LeftOut& out : below(name + "/", std::move(disks.value.left_out))) set.left_out.push_back(std::move(out));
        for (std::string& note : disks.value.notes) set.notes.push_back(std::move(note));
        if (set.disks.size() > MAX_DISKS_A_DRIVE) break;
    }
    return set;
}

DiskSetResult disks_of(const std::string& given, MountAs as, int depth) {
    const std::string resolved = real_host_path(given);
    if (resolved.empty()) {
        struct stat st {};
        if (lstat(given.c_str(), &st) != 0 && !image_name(given) && !archive_name(given))
            return Failure{"no such directory or image: " + given + " (to make it: mkdir -p " + shell_word(given) +
                           ")"};
        return Failure{"no such directory or image: " + given};
    }
    const DiskKind kind = disk_kind(resolved);
    if (kind == DiskKind::none) return Failure{"neither a directory nor an image file or block device: " + given};
    if (kind == DiskKind::directory) {
        if (as == MountAs::one_disk) return DiskSet{{resolved}, {}, {}, false};
        return folder_set(resolved, depth);
    }
    const FatMount mount = open_fat_image(given);
    if (mount.ok()) return DiskSet{{resolved}, {}, {}, false};
    // No FAT volume: an archive, when the library reads it as one.
    struct stat st {};
    if (stat(resolved.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return Failure{mount.error};
    ArchiveMount archive = mount_archive(resolved, given, as == MountAs::one_disk);
    if (!archive.ok()) return Failure{refusal_of_file(resolved, given, mount, archive)};
    const bool changer = archive.disks.size() > 1;
    return DiskSet{std::move(archive.disks), std::move(archive.left_out), std::move(archive.notes), changer};
}

}  // namespace

DiskSetResult canonical_disks(const std::string& given, MountAs as) { return disks_of(given, as, 0); }

std::string disk_set_name(const std::string& disk) {
    const ArchiveDisk in_archive = split_archive_disk(disk);
    std::string_view path = in_archive.in_archive && !in_archive.member.empty() ? in_archive.member
                            : in_archive.in_archive                             ? in_archive.archive
                                                                                : disk;
    while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
    const size_t slash = path.rfind('/');
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

MountResult add_mount(DriveTable& table, std::string_view mount, MountAs as, MountReport* report) {
    const std::string given(mount);
    if (mount.size() < 3 || mount[1] != '=' || drive_number(mount[0]) == 0)
        return Failure{"bad mount '" + given + "': expected a letter A-Z, '=' and a directory or image"};
    const int number = drive_number(mount[0]);
    const std::string this_drive = drive_name(number);
    if (table.drive(number) != nullptr) return Failure{"drive " + this_drive + " is mounted twice"};
    const std::string_view list = mount.substr(2);
    const std::vector<std::string> names = split_disks(list);
    // A changer of more disks than a drive holds, named or found in sets.
    const auto too_many = [&](size_t count) {
        return Failure{"drive " + this_drive + " is given " + std::to_string(count) + " disks; a drive holds at most " +
                       std::to_string(MAX_DISKS_A_DRIVE)};
    };
    if (names.size() > MAX_DISKS_A_DRIVE) return too_many(names.size());
    for (const std::string& disk : names)
        if (disk.empty()) return Failure{"bad mount '" + given + "': empty disk name"};
    std::vector<std::string> disks;
    MountReport found;
    for (const std::string& dir : names) {
        DiskSetResult canonical = canonical_disks(dir, as);
        if (!canonical.ok()) {
            if (names.size() > 1 && disk_kind(dir) == DiskKind::none && real_host_path(dir).empty())
                return Failure{"no such directory or image: " + dir + " (in " + std::string(list) +
                               ": write a comma in a name as ,,)"};
            return Failure{canonical.error};
        }
        for (std::string& disk : canonical.value.disks) disks.push_back(std::move(disk));
        const std::string prefix = names.size() > 1 ? dir + "/" : std::string();
        for (LeftOut& out : below(prefix, std::move(canonical.value.left_out)))
            found.left_out.push_back(std::move(out));
        for (std::string& note : canonical.value.notes) found.notes.push_back(std::move(note));
    }
    if (disks.size() > MAX_DISKS_A_DRIVE) return too_many(disks.size());
    const std::vector<KnownDisk> mine = known(disks);
    if (const std::string how = changer_overlap(mine); !how.empty())
        return Failure{"drive " + this_drive + " holds a disk inside another of its disks: " + how};
    for (int other = 1; other <= DRIVE_COUNT; ++other) {
        const Drive* mounted = table.drive(other);
        if (mounted == nullptr) continue;
        const std::vector<KnownDisk> theirs_all = known(mounted->disks);
        for (const KnownDisk& disk : mine) {
            for (const KnownDisk& theirs : theirs_all) {
                const std::string how = overlap(disk, theirs);
                if (how.empty()) continue;
                const int low = std::min(other, number);
                const int high = std::max(other, number);
                return Failure{"drives " + drive_name(low) + " and " + drive_name(high) + " share a directory: " + how};
            }
        }
    }
    DriveTable mounted = table;
    Drive& drive = mounted.entry(number);
    drive.identities.clear();
    for (const std::string& disk : disks) {
        const FileIdentity id = identity_now(disk);
        if (!id.known()) return Failure{"cannot open " + disk};
        drive.identities.push_back(id);
    }
    drive.disks = std::move(disks);
    drive.disk_in_drive = 0;
    drive.current_dir.clear();
    if (mounted.current_drive == 0) mounted.current_drive = number;
    const size_t encoded = encode_drive_table(mounted).size();
    if (encoded > MAX_DRIVE_TABLE_BYTES)
        return Failure{"drive " + this_drive + " too many or too long disk paths (" + grouped_digits(encoded) +
                       " bytes, at most " + grouped_digits(MAX_DRIVE_TABLE_BYTES) + ")"};
    table = std::move(mounted);
    if (report != nullptr) *report = std::move(found);
    return {};
}

}  // namespace zarn::host
