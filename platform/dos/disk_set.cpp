/*
 * Decides from names alone whether the entries at the top of a folder make one disk, a wrapper
 * around one folder, a single disk file or a changer of several disks. In shape_of each entry
 * first goes past left_out_because; the rest are parted into folders, disk files and other files,
 * and their counts and the numbers in the folder names settle the kind. A changer's disks are then
 * ordered by natural_less. The check for gaps in a set's numbering runs apart from this, on a
 * plain list of names. No state is kept between calls and no host file is looked at.
 */
#include "platform/dos/disk_set.h"

#include <algorithm>
#include <array>
#include <unordered_set>

#include "platform/dos/ascii_case.h"

namespace zarn::host {

namespace {

// These reasons are views of string literals, so they stay valid however long a caller keeps them.
constexpr std::string_view DESKTOP_FILE = "a desktop's own file";
constexpr std::string_view VERSION_CONTROL = "version control";
constexpr std::string_view DOCUMENT = "a document beside the disks";

bool is_digit(char c) { return c >= '0' && c <= '9'; }

bool ends_with_ignoring_case(std::string_view name, std::string_view tail) {
    return name.size() >= tail.size() && same_name_ignoring_case(name.substr(name.size() - tail.size()), tail);
}

bool starts_with_ignoring_case(std::string_view name, std::string_view head) {
    return name.size() >= head.size() && same_name_ignoring_case(name.substr(0, head.size()), head);
}

// The name's extension (after its last dot, "" when none).
std::string_view extension_of(std::string_view name) {
    const size_t dot = name.rfind('.');
    return dot == std::string_view::npos ? std::string_view{} : name.substr(dot + 1);
}

bool extension_in(std::string_view name, std::span<const std::string_view> extensions) {
    const std::string_view ext = extension_of(name);
    return std::any_of(extensions.begin(), extensions.end(),
                       [&](std::string_view known) { return same_name_ignoring_case(ext, known); });
}

constexpr std::array<std::string_view, 5> IMAGE_EXTENSIONS{"img", "ima", "vfd", "flp", "dsk"};
constexpr std::array<std::string_view, 19> ARCHIVE_EXTENSIONS{"zip", "7z",  "rar",  "tar", "tgz", "tbz", "tbz2",
                                                              "txz", "gz",  "bz2",  "xz",  "zst", "lzh", "lha",
                                                              "cab", "iso", "cpio", "lz4", "lzma"};
constexpr std::array<std::string_view, 7> DOCUMENT_EXTENSIONS{"txt", "nfo", "diz", "pdf", "jpg", "png", "url"};

// The number of the last run of digits in a name, 0 when it has none (or
// one too long to be a disk's).
int last_number(std::string_view name) {
    size_t end = name.size();
    while (end > 0 && !is_digit(name[end - 1])) --end;
    size_t start = end;
    while (start > 0 && is_digit(name[start - 1])) --start;
    // Leading zeros count towards the four digits, so "Backup 19980412" gives 0 and n cannot pass
    // 9999.
    if (start == end || end - start > 4) return 0;
    int n = 0;
    for (size_t i = start; i < end; ++i) n = n * 10 + (name[i] - '0');
    return n;
}

// The number a disk's name gives: after "disk" when it has one, else its
// last run of digits; 0 when none.
int number_in_name(std::string_view name) {
    // "Disk 2 of 5" gives 2 here, where the last run of digits alone would give 5; "Diskette 3"
    // has no digits right after "disk" and falls back to its last run, 3.
    const int after_disk = disk_number(name);
    return after_disk != 0 ? after_disk : last_number(name);
}

// The top's folders are numbered exactly 1 to N (N >= 2), each by the last
// run of digits in its name.
bool numbered_one_to_n(const std::vector<std::string_view>& folders) {
    if (folders.size() < 2) return false;
    std::vector<bool> seen(folders.size() + 1, false);
    for (const std::string_view name : folders) {
        const int n = last_number(name);
        // N folders with N different numbers, all from 1 to N, leave no gap, so refusing a repeat
        // or a number out of range is enough. "Vol 1" and "Vol 3" fail because 3 is more than 2
        // folders. The range test must come before the lookup in seen.
        if (n < 1 || static_cast<size_t>(n) > folders.size() || seen[static_cast<size_t>(n)]) return false;
        seen[static_cast<size_t>(n)] = true;
    }
    return true;
}

}  // namespace

std::string_view left_out_because(std::string_view name, bool folder) {
    if (same_name_ignoring_case(name, "__MACOSX") || same_name_ignoring_case(name, ".DS_Store") ||
        name.starts_with("._") || same_name_ignoring_case(name, "Thumbs.db") ||
        same_name_ignoring_case(name, "desktop.ini"))
        return DESKTOP_FILE;
    if (same_name_ignoring_case(name, ".git")) return VERSION_CONTROL;
    // The document rules hold for files only: a folder named "README" still counts as a folder.
    if (folder) return {};
    if (starts_with_ignoring_case(name, "README") || extension_in(name, DOCUMENT_EXTENSIONS) ||
        starts_with_ignoring_case(extension_of(name), "htm"))
        return DOCUMENT;
    return {};
}

bool image_name(std::string_view name) { return extension_in(name, IMAGE_EXTENSIONS); }

bool archive_name(std::string_view name) {
    return extension_in(name, ARCHIVE_EXTENSIONS) || ends_with_ignoring_case(name, ".tar.gz");
}

bool natural_less(std::string_view a, std::string_view b) {
    size_t i = 0;
    size_t j = 0;
    while (i < a.size() && j < b.size()) {
        // Where both names have digits, the whole runs are compared as numbers, with leading zeros
        // skipped so that "02" and "2" tie.
        if (is_digit(a[i]) && is_digit(b[j])) {
            while (i < a.size() && a[i] == '0') ++i;
            while (j < b.size() && b[j] == '0') ++j;
            size_t end_a = i;
            size_t end_b = j;
            while (end_a < a.size() && is_digit(a[end_a])) ++end_a;
            while (end_b < b.size() && is_digit(b[end_b])) ++end_b;
            const std::string_view run_a = a.substr(i, end_a - i);
            const std::string_view run_b = b.substr(j, end_b - j);
            // Without leading zeros the longer run is the larger number, and runs of equal length
            // compare digit by digit. "disk2" so comes before "disk10", and no run is too long,
            // since none is converted to an integer.
            if (run_a.size() != run_b.size()) return run_a.size() < run_b.size();
            if (run_a != run_b) return run_a < run_b;
            i = end_a;
            j = end_b;
            continue;
        }
        const char ca = ascii_upper(a[i]);
        const char cb = ascii_upper(b[j]);
        if (ca != cb) return ca < cb;
        ++i;
        ++j;
    }
    // When one name ends first, it is the lesser: "disk1" comes before "disk1b".
    if (i < a.size() || j < b.size()) return i == a.size();
    // Names that differ only in case or leading zeros, such as "disk1" and "disk01", are ordered
    // by their bytes, so two different names never tie and the sorted order does not depend on the
    // input order.
    return a < b;
}

int disk_number(std::string_view name) {
    for (size_t at = 0; at + 4 <= name.size(); ++at) {
        if (!same_name_ignoring_case(name.substr(at, 4), "disk")) continue;
        size_t i = at + 4;
        while (i < name.size() && (name[i] == ' ' || name[i] == '_' || name[i] == '-' || name[i] == '#')) ++i;
        // At most four digits are read, which bounds the result at 9999; "disk12345" gives 1234.
        size_t end = i;
        while (end < name.size() && is_digit(name[end]) && end - i < 4) ++end;
        if (end == i) continue;
        int n = 0;
        for (size_t k = i; k < end; ++k) n = n * 10 + (name[k] - '0');
        // A zero does not count as a number, and the search goes on to a later "disk" in the name.
        if (n > 0) return n;
    }
    return 0;
}

SetShape shape_of(std::span<const SetEntry> top, bool archives_are_disks) {
    SetShape shape;
    std::vector<std::string_view> folders;
    std::vector<std::string_view> disk_files;  // images and archives
    bool other_file = false;
    for (const SetEntry& entry : top) {
        // This test comes before the image and archive tests, so "._disk1.img" is left out and not
        // taken for a disk.
        if (const std::string_view why = left_out_because(entry.name, entry.folder); !why.empty()) {
            shape.left_out.push_back({entry.name, why});
            continue;
        }
        if (entry.folder) folders.push_back(entry.name);
        else if (image_name(entry.name) || (archives_are_disks && archive_name(entry.name)))
            disk_files.push_back(entry.name);
        else other_file = true;
    }
    // One file that is neither left out nor a disk, such as "SETUP.EXE", means the top is itself a
    // disk's content. The shape then names no disks, but left_out stays filled.
    if (other_file) return shape;
    // A lone folder is a wrapper whatever its name, even "Disk 1"; the caller has to look inside
    // it to learn what it holds.
    if (folders.size() == 1 && disk_files.empty()) {
        shape.kind = SetKind::wrapper;
        shape.disks.push_back({std::string(folders[0]), true});
        return shape;
    }
    if (folders.empty() && disk_files.size() == 1) {
        shape.kind = SetKind::single;
        shape.disks.push_back({std::string(disk_files[0]), false});
        return shape;
    }
    // With no folders at all this is true, so two or more image files make a changer whatever
    // their names. Folders need numbers, or a game's ordinary subfolders would be taken for disks.
    const bool disk_folders =
        std::all_of(folders.begin(), folders.end(), [](std::string_view f) { return disk_number(f) != 0; }) ||
        numbered_one_to_n(folders);
    if (!disk_folders || folders.size() + disk_files.size() < 2) return shape;
    shape.kind = SetKind::changer;
    for (const std::string_view name : folders) shape.disks.push_back({std::string(name), true});
    for (const std::string_view name : disk_files) shape.disks.push_back({std::string(name), false});
    // Folders and files are sorted together, so a folder "Disk 1" comes before "disk2.img", and
    // that before a folder "Disk 3".
    std::sort(shape.disks.begin(), shape.disks.end(),
              [](const SetEntry& a, const SetEntry& b) { return natural_less(a.name, b.name); });
    return shape;
}

std::vector<int> missing_disk_numbers(std::span<const std::string> names) {
    std::unordered_set<int> present;
    int highest = 0;
    for (const std::string& name : names) {
        const int n = number_in_name(name);
        // One name without a number makes the numbering unreliable, so no gaps are reported at
        // all.
        if (n == 0) return {};
        present.insert(n);
        highest = std::max(highest, n);
    }
    std::vector<int> missing;
    // Counting starts at 1 and stops at the highest number seen: disks 2 and 4 give 1 and 3, while
    // a disk missing after the last one cannot be noticed. An empty list gives no gaps.
    for (int n = 1; n <= highest; ++n)
        if (present.count(n) == 0) missing.push_back(n);
    return missing;
}

}  // namespace zarn::host
