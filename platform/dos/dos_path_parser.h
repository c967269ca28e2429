// The first half of resolving a DOS path, worked out from the drive table
// alone without touching any file system: which drive the path is on, whether
// it is a name at all, and the names below that drive's root it stands for.
// host_path_walk.h looks those names up on the host.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/dos/ascii_case.h"
#include "platform/dos/drive_table.h"

namespace zarn::host {

enum class PathStatus {
    ok,
    no_drive,        // the drive is not mounted (or no drive is current)
    bad_name,        // empty, a misplaced ":", or a NUL byte
    outside_mount,   // a symbolic link on the way leads out of the drive (or nowhere)
    damaged,         // on an image: a directory on the way is damaged
    not_ready,       // on an image: the image cannot be read or mounted now
};

struct DosPathNames {
    PathStatus status = PathStatus::ok;   // ok, no_drive or bad_name; the fields below hold only when ok
    int drive = 0;                        // 1 = A
    std::vector<std::string> names;       // below the drive's root, outermost first; none: the root
};

// The drive a DOS path names with "X:", else the current drive. Does not
// check that it is mounted; 0 for a prefix that is no letter.
int path_drive(const DriveTable& table, std::string_view path);

// A path without "X:" is on the current drive; one without a leading
// backslash is relative to its drive's current directory; "X:" alone is that
// drive's current directory. "/" separates names like "\". "." is dropped and
// ".." at the root stays at the root, so no path leaves its drive's root.
// Names keep their spelling as given.
DosPathNames parse_dos_path(const DriveTable& table, std::string_view path);

}  // namespace zarn::host
