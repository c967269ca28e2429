// DOS paths over a host directory: the names a path stands for (see
// dos_path_parser.h) looked up in the drive's host directory, ignoring case.
#pragma once

#include <string>
#include <string_view>

#include "platform/dos/dos_path_parser.h"
#include "platform/dos/drive_files.h"

namespace zarn::host {

// The names parse_dos_path gave, walked down from host directory `root`:
// the status (ok or outside_mount), the names below the root, the host path,
// whether the parent exists and what the path leads to. Each existing name
// is matched ignoring case (the exact name first, else the first match in
// byte order) and takes the host spelling; names that do not exist keep the
// name as given, whole. A symbolic link met on the way must lead to
// somewhere inside `root`. The drive and the disk are left to the caller.
DrivePath walk_on_host(const std::string& root, const DosPathNames& parsed);

// The canonical form of host path `path` (absolute, every symbolic link
// resolved); "" when it leads nowhere.
std::string real_host_path(const std::string& path);

// Whether canonical path `inner` is `outer` or lies below it ("/a/b" is
// below "/a"; "/ab" is not; everything is below "/").
bool path_within(std::string_view inner, std::string_view outer);

// Joins a host directory and a name with one "/".
std::string join_host_path(const std::string& dir, std::string_view name);

}  // namespace zarn::host
