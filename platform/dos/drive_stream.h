// C streams over drive files, for code that reads and writes through
// std::FILE (the archive decoder): a file of any drive, an image's included,
// read or written through its back end.
#pragma once

#include <cstdio>
#include <memory>

#include "platform/dos/drive_files.h"

namespace zarn::host {

// A binary stream reading `file`, which it owns: fclose frees it. nullptr
// when no stream can be made (`file` is freed).
std::FILE* read_stream(std::unique_ptr<DriveFile> file);

// A binary stream writing `file`, which it owns: fclose closes it, and fails
// when the file's close does. nullptr when no stream can be made.
std::FILE* write_stream(std::unique_ptr<DriveWriter> file);

}  // namespace zarn::host
