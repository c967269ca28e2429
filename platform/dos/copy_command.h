// The interpreter's built-in `copy SRC [DST]`, over DOS paths.
//
// `copy SRC` copies into the current directory of the current drive under the
// source's name; `copy SRC DST` copies to DST, or into DST under the source's
// name when DST is a directory. Bytes and permission bits are copied; an
// existing destination is replaced only once the whole copy is written, so a
// failed copy leaves it as it was. Only regular files are copied, and only
// onto regular files: a FIFO or a device is neither read nor replaced
// ("File not found", "Access denied"). Messages go to the console as DOS writes
// them ("        1 file(s) copied", "File not found - A:SPLICE.EXE").
//
// The source is read through its drive's back end, so it may be on an image;
// a destination on an image is write-protected ("Write protect error writing
// drive A"), and a source that cannot be opened for damage (EIO) or read to
// its end ("Data error reading drive A") leaves no file behind.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "platform/console/console.h"
#include "platform/dos/drive_paths.h"
#include "platform/dos/drive_table.h"

namespace zarn::host {

// Copies what is left of the open `source` into a new file beside `target`
// (what a lookup found on its drive), with the source's permission bits, and
// renames it over `target`, all through the drive's back end: a file written
// whole (platform/files/whole_file.h). Should SIGINT,
// SIGTERM or SIGHUP end the program meanwhile, the new file is removed
// first; on failure (the source unreadable, a write failing, EROFS on an
// image) it is removed and `target` is as it was.
CopyOutcome copy_into_place(DriveFile& source, const DrivePath& target);

// Returns 0 when the file was copied, 1 otherwise.
int copy_command(DriveTable& table, std::span<const std::string_view> args, Console& console);

}  // namespace zarn::host
