// Opening a name beneath a directory held open: the one way the host side
// of a drive reaches a file below the drive's root, so that no name moved by
// another process between a check and its use can lead outside the root.
//
// A path here is relative: names separated by "/", "" for the directory
// itself. Every name is resolved from the descriptor, never from a host path
// string: `openat2` with RESOLVE_BENEATH and RESOLVE_NO_MAGICLINKS where the
// kernel has it; else a walk of the names, each directory opened on its
// parent's descriptor with O_NOFOLLOW, each symbolic link read and followed
// by the walk itself under the same rule. Either way a symbolic link is
// followed only while it stays beneath the root: an absolute one, or one
// whose ".." climbs above the root, fails with EXDEV; more than 40 links on
// the way fail with ELOOP. Links in the last name are followed too, unless
// `flags` holds O_NOFOLLOW or O_CREAT | O_EXCL.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <string_view>

#include "base/result.h"

namespace zarn::host {

// The descriptor of `path` beneath directory descriptor `root`, opened with
// `flags` (O_CLOEXEC is added) and, when it is created, permission bits
// `mode` less the umask.
HostResult<int> open_beneath(int root, std::string_view path, int flags, mode_t mode = 0);

// What `path` beneath `root` is (fstat of it opened O_PATH, links followed
// as open_beneath follows them): 0, or the code of the open.
int stat_beneath(int root, std::string_view path, struct stat& st);

// The directory that holds the last name of `path`, opened beneath `root`
// (O_PATH, enough for the *at calls), and that last name; for "" the name
// is "" and the directory is `root` itself, duplicated.
struct ParentAndName {
    int parent = -1;
    std::string_view name;
};
HostResult<ParentAndName> open_parent_beneath(int root, std::string_view path);

// How open_beneath resolves: `openat2` when the kernel has it (asked once),
// or the walk alone. The walk is also what a process gets whose environment
// sets ZARN_RESOLVE_BY_WALK=1 (for tests of the walk through the programs).
enum class BeneathMethod { kernel, walk };
BeneathMethod beneath_method();
// For tests: every later call resolves by `method` (kernel falls back to
// the walk where the kernel has no openat2).
void set_beneath_method(BeneathMethod method);

}  // namespace zarn::host
