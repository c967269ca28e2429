// C streams over drive files, for code that reads through std::FILE (the
// archive decoder): a file of any drive, an image's included, read through
// its back end. Writes go through WholeFile's stream, which writes through
// the drive's back end likewise.
#pragma once

#include <cstdio>
#include <memory>

#include "platform/dos/drive_files.h"

namespace zarn::host {

// A binary stream reading `file`, which it owns: fclose frees it. nullptr
// when no stream can be made (`file` is freed).
std::FILE* read_stream(std::unique_ptr<DriveFile> file);

}  // namespace zarn::host
