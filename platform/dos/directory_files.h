// The back end of a host directory: names looked up ignoring case beneath a
// descriptor of the drive's root (host_path_walk.h), and every host
// operation (open, create, create-new, append, list, make and remove a
// directory, delete, rename, and the temporary of a whole-file write with its
// rename) done on descriptors resolved beneath that root
// (platform/files/beneath.h), never on a host path: a name another process
// swaps for a link between the lookup and the use cannot lead outside the
// drive. A FIFO or device that takes a file's place after a lookup is
// refused without being waited on, never written.
#pragma once

#include <memory>
#include <string>

#include "platform/dos/drive_files.h"

namespace zarn::host {

// The back end of the directory at host path `root`, opened now; it must be
// the one mounted, `mounted` (its device and inode then): a directory found
// there that is another is not the disk. ENOENT, EACCES... when it cannot be
// opened, ESTALE when it is not the one mounted.
HostResult<std::shared_ptr<const DriveFiles>> directory_drive_files(const std::string& root, FileIdentity mounted);

}  // namespace zarn::host
