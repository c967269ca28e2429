// DOS paths over the drive table: "X:" prefixes, per-drive current
// directories, backslashes, "." and "..", and lookup that ignores case.
#pragma once

#include <string>
#include <string_view>

#include "platform/dos/drive_table.h"

namespace zarn::host {

enum class PathStatus {
    ok,
    no_drive,        // the drive is not mounted (or no drive is current)
    bad_name,        // empty, a misplaced ":", or a NUL byte
    outside_mount,   // a symbolic link on the way leads out of the drive (or nowhere)
};

struct ResolvedPath {
    PathStatus status = PathStatus::ok;   // the fields below hold only when ok
    int drive = 0;             // 1 = A
    std::string below_root;    // the names below the drive's root, joined by backslashes ("" = root)
    std::string host_path;     // the host file system path it stands for
    bool parent_exists = false;  // every name but the last was found as a directory
};

// The drive a DOS path names with "X:", else the current drive. Does not
// check that it is mounted; 0 for a prefix that is no letter.
int path_drive(const DriveTable& table, std::string_view path);

// Resolves a DOS path. A path without "X:" is on the current drive; one
// without a leading backslash is relative to its drive's current directory;
// "X:" alone is that drive's current directory. "/" separates names like
// "\". "." is dropped and ".." at the root stays at the root, so no path
// leaves its drive's root. Each existing name is matched ignoring case (the
// exact name first, else the first match in byte order) and takes the host
// spelling; names that do not exist keep the name as given, whole. A symbolic
// link met on the way must lead to somewhere inside the same drive.
ResolvedPath resolve_dos_path(const DriveTable& table, std::string_view path);

// Joins a host directory and a name with one "/".
std::string join_host_path(const std::string& dir, std::string_view name);

// ASCII comparison ignoring case, as DOS compares names.
bool same_name_ignoring_case(std::string_view a, std::string_view b);

}  // namespace zarn::host
