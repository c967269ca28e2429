// DOS paths over the drive table: "X:" prefixes, per-drive current
// directories, backslashes, "." and "..", and lookup that ignores case.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "host/drive_table.h"

namespace zarn::host {

struct ResolvedPath {
    int drive = 0;           // 1 = A
    std::string dos_dir;     // the path below the drive's root, DOS form, no leading backslash
    std::string host_path;   // the host file system path it stands for
};

// Resolves a DOS path. A path without "X:" is on the current drive; one
// without a leading backslash is relative to its drive's current directory;
// ".." at the root stays at the root, so no path leaves its drive's root.
// Each existing component is matched ignoring case; components that do not
// exist keep the name as given. Fails for an unmounted drive or an empty
// table.
std::optional<ResolvedPath> resolve_dos_path(const DriveTable& table, std::string_view path);

}  // namespace zarn::host
