// DOS paths over the drive table: the names a path stands for (see
// dos_path_parser.h) looked up in the drive's host directory, ignoring case.
#pragma once

#include <string>
#include <string_view>

#include "platform/dos/dos_path_parser.h"
#include "platform/dos/drive_table.h"

namespace zarn::host {

struct ResolvedPath {
    PathStatus status = PathStatus::ok;   // the fields below hold only when ok
    std::string below_root;    // the names below the drive's root, joined by backslashes ("" = root)
    std::string host_path;     // the host file system path it stands for
    bool parent_exists = false;  // every name but the last was found as a directory
};

// The names parse_dos_path gave, walked down from host directory `root`.
// Each existing name is matched ignoring case (the exact name first, else
// the first match in byte order) and takes the host spelling; names that do
// not exist keep the name as given, whole. A symbolic link met on the way
// must lead to somewhere inside `root`.
ResolvedPath walk_on_host(const std::string& root, const DosPathNames& parsed);

// Whether canonical path `inner` is `outer` or lies below it ("/a/b" is
// below "/a"; "/ab" is not; everything is below "/").
bool path_within(std::string_view inner, std::string_view outer);

// Joins a host directory and a name with one "/".
std::string join_host_path(const std::string& dir, std::string_view name);

}  // namespace zarn::host
