// Writing a disk set: OUTDIR/disk1 .. OUTDIR/disk4 with the files of
// tools/disks/disk_layout.h. The set is staged as tools/disks/staged_set.h
// says: written into a fresh directory beside OUTDIR and renamed into place
// only when every file is complete, so OUTDIR never holds a half-written set.
//
// OUTDIR may be missing, an empty directory, or an earlier disk set (a
// directory holding nothing but disk1 .. disk4, each holding nothing but the
// files that belong on that disk); an earlier set is replaced. Anything else
// is left alone and refused.
#pragma once

#include <sys/types.h>

#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <string>

#include "tools/disks/disk_layout.h"
#include "tools/disks/staged_set.h"

namespace zarn {

struct DiskFileContent {
    std::span<const uint8_t> bytes;
    mode_t mode = 0644;  // permission bits of the written file
};

// One entry for each of DISK_FILES, in the same order.
using DiskSetContents = std::array<DiskFileContent, DISK_FILES.size()>;

// inspect_set_dir for a disk set: an earlier one holds part of disk_set_shape().
OutputDirKind inspect_output_dir(const std::string& outdir);

// Why OUTDIR cannot take a disk set, in one line ("cannot create afile/sub:
// afile is not a directory"); "" when it can.
std::string output_dir_refusal(const std::string& outdir);

// What a disk set's directory holds: disk1 .. disk4, each with its own files.
const SetShape& disk_set_shape();

// Called after each file of the set is written, with its path.
using DiskFileWritten = std::function<void(const std::string& path)>;

// Writes the set; on failure OUTDIR is as it was, nothing of the new set is
// left, and the error says what went wrong. Should SIGINT, SIGTERM or SIGHUP
// end the program meanwhile, nothing of the new set is left either.
SetOutcome write_disk_set(const std::string& outdir, const DiskSetContents& contents,
                          const DiskFileWritten& written = {});

}  // namespace zarn
