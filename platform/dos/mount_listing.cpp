/*
 * Builds the text of the listing, taking the drive numbers in order and, within a drive, its disks
 * and then the names left out. Each disk is looked up through a copy of the table with that disk
 * put in, so the disks of a changer that are not in the drive can be listed too. A disk that
 * cannot be read or listed gets a line saying so, and the listing goes on.
 */
#include "platform/dos/mount_listing.h"

#include <algorithm>

#include "base/grouped_digits.h"
#include "base/visible_text.h"
#include "platform/dos/disk_archive.h"
#include "platform/dos/disk_mount.h"
#include "platform/dos/drive_paths.h"

namespace zarn::host {

namespace {

// Where a disk is on the host: the path, and the folder or image in an
// archive after it.
std::string where_on_host(const std::string& disk) {
    const ArchiveDisk in_archive = split_archive_disk(disk);
    if (!in_archive.in_archive) return disk;
    if (in_archive.member.empty()) return in_archive.archive;
    return in_archive.archive + ", " + in_archive.member;
}

// The files at `root` (a disk's root, looked up), a line each.
void list_root(const DrivePath& root, NameText name_text, std::string& out) {
    if (root.status != PathStatus::ok || root.files == nullptr) {
        out += "      (cannot be read now)\n";
        return;
    }
    HostResult<std::vector<DriveEntry>> entries = root.files->list(root);
    if (!entries.ok()) {
        out += "      (cannot be listed)\n";
        return;
    }
    // Sorted here, so the lines do not depend on the order in which the disk hands over its
    // entries.
    std::sort(entries.value.begin(), entries.value.end(),
              [](const DriveEntry& a, const DriveEntry& b) { return natural_less(a.name, b.name); });
    if (entries.value.empty()) out += "      (no files)\n";
    for (const DriveEntry& entry : entries.value) {
        std::string line = "      " + name_text(entry.name, root.files->names_in_cp437());
        const std::string size = entry.directory ? "<DIR>" : grouped_digits(entry.size);
        // The indent and the name fill 32 bytes: README.TXT makes 16 and gets 16 spaces. A longer
        // name still gets one space before the size, which is right-aligned in 13.
        line.append(line.size() < 32 ? 32 - line.size() : 1, ' ');
        line += std::string(size.size() < 13 ? 13 - size.size() : 0, ' ') + size;
        out += line + "\n";
    }
}

}  // namespace

std::string mount_listing(const DriveTable& table, const LeftOutByDrive& left_out, NameText name_text) {
    std::string out;
    for (int number = 1; number <= DRIVE_COUNT; ++number) {
        const Drive* drive = table.drive(number);
        if (drive == nullptr) continue;
        const int count = static_cast<int>(drive->disks.size());
        out += drive_name(number) + (count == 1 ? " one disk" : " a changer of " + std::to_string(count) + " disks") +
               (number == table.current_drive ? ", the current drive" : "") + "\n";
        for (int disk = 0; disk < count; ++disk) {
            // A fresh copy for each disk: put_disk is given the copy, while the mark for the disk
            // in the drive is read from the caller's table.
            DriveTable trial = table;
            put_disk(trial, number, disk);
            const std::string& path = drive->disks[static_cast<size_t>(disk)];
            const DrivePath root = resolve_drive_path(trial, drive_name(number) + "\\");
            out += "  disk " + std::to_string(disk + 1) + " of " + std::to_string(count) + ": " +
                   visible_text(disk_set_name(path)) + (disk == drive->disk_in_drive ? " (in the drive)" : "") + "\n";
            out += "    " + (root.files != nullptr ? root.files->what() : std::string("not ready")) + ": " +
                   visible_text(where_on_host(path)) + "\n";
            list_root(root, name_text, out);
        }
        // Drives count from 1 and the array from 0.
        for (const LeftOut& name : left_out[static_cast<size_t>(number - 1)])
            out += "  left out: " + visible_text(name.name) + " (" + std::string(name.why) + ")\n";
    }
    return out;
}

}  // namespace zarn::host
