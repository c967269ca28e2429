// DOS paths as text, worked out from the drive table alone without touching
// any file system: which drive a path is on, whether it is a name at all,
// and the names below that drive's root it stands for; and the few rules
// for taking a path apart and building one. host_path_walk.h looks the
// names up on the host.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/dos/ascii_case.h"
#include "platform/dos/drive_table.h"

namespace zarn::host {

// What reading a path's text says of it, before any disk is looked at.
enum class ParseStatus {
    ok,
    no_drive,  // the drive is not mounted (or no drive is current)
    bad_name,  // empty, a misplaced ":", or a NUL byte
};

// What looking a path up on its disk found: what the text said, then what
// the disk's back end said.
enum class PathStatus {
    ok,
    no_drive,       // as ParseStatus
    bad_name,       // as ParseStatus
    outside_mount,  // a symbolic link on the way leads out of the drive (or nowhere)
    damaged,        // on an image: a directory on the way is damaged
    not_ready,      // the disk cannot be read or mounted now
};

constexpr PathStatus path_status_of(ParseStatus status) {
    switch (status) {
        case ParseStatus::ok: return PathStatus::ok;
        case ParseStatus::no_drive: return PathStatus::no_drive;
        case ParseStatus::bad_name: break;
    }
    return PathStatus::bad_name;
}

// A record of a path (DosPathNames, DrivePath) that holds only a failure.
template <typename Path, typename Status>
Path path_failure(Status status) {
    Path out;
    out.status = status;
    return out;
}

struct DosPathNames {
    ParseStatus status = ParseStatus::ok;  // the names hold only when ok
    int drive = 0;                         // 1 = A; set whatever the status: 0 for a prefix that is no letter
    std::vector<std::string> names;        // below the drive's root, outermost first; none: the root
};

// A path without "X:" is on the current drive; one without a leading
// backslash is relative to its drive's current directory; "X:" alone is that
// drive's current directory. "/" separates names like "\". "." is dropped and
// ".." at the root stays at the root, so no path leaves its drive's root.
// Names keep their spelling as given. The drive is the one "X:" names, else
// the current one, even when the path is refused.
DosPathNames parse_dos_path(const DriveTable& table, std::string_view path);

// "\" and "/" both separate names.
constexpr bool is_path_separator(char c) { return c == '\\' || c == '/'; }

// The path starts with "X:" (a letter or not).
constexpr bool names_drive(std::string_view path) { return path.size() >= 2 && path[1] == ':'; }

// "A:" for drive 1: a drive as a path names it.
std::string drive_name(int drive);

// The last name of a path, after its last separator or "X:"; "" when it
// ends in one.
std::string_view last_path_name(std::string_view path);

// A name in directory `dir` (a path, or "X:" for that drive's current
// directory): one "\" between them unless `dir` ends in a separator or ":".
std::string path_in(std::string_view dir, std::string_view name);

}  // namespace zarn::host
