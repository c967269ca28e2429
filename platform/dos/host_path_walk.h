// DOS paths over a host directory: the names a path stands for (see
// dos_path_parser.h) looked up beneath a descriptor of the drive's root,
// ignoring case, one name at a time; and the few host-path helpers that
// mounting uses before any root is open.
#pragma once

#include <string>
#include <string_view>

#include "platform/dos/dos_path_parser.h"
#include "platform/dos/drive_files.h"

namespace zarn::host {

// The names parse_dos_path gave, walked down from the directory open on
// `root`: the status (ok or outside_mount), the names below the root,
// whether the parent exists and what the path leads to. Each existing name
// is matched ignoring case (the exact name first, else the first match in
// byte order) and takes the host spelling; names that do not exist keep the
// name as given, whole. A symbolic link met on the way must lead to
// something that exists beneath the root (platform/files/beneath.h), else
// the path is outside_mount. Every directory is opened beneath `root`,
// never by a host path. The drive and the disk are left to the caller.
DrivePath walk_on_host(int root, const DosPathNames& parsed);

// The host path below the root ("GAMES/ZARN") of what a lookup found
// ("GAMES\ZARN"): a host name holds no "\" that a DOS name could match.
std::string host_path_below(std::string_view below_root);

// The canonical form of host path `path` (absolute, every symbolic link
// resolved); "" when it leads nowhere.
std::string real_host_path(const std::string& path);

// Whether canonical path `inner` is `outer` or lies below it ("/a/b" is
// below "/a"; "/ab" is not; everything is below "/").
bool path_within(std::string_view inner, std::string_view outer);

// Joins a host directory and a name with one "/".
std::string join_host_path(const std::string& dir, std::string_view name);

}  // namespace zarn::host
