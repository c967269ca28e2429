// Writing a set of files as a whole, as mkdisks writes its disk sets (as
// directories and as images). The set goes into a fresh folder
// OUTDIR.mkdisks-XXXXXX beside OUTDIR, on the same file system, and takes
// OUTDIR's place in one rename once it is complete, so OUTDIR never holds
// part of a set. Until then SIGINT, SIGTERM and SIGHUP remove the folder
// before they end the program; folders left by a run that ended otherwise
// (SIGKILL, a crash, a power cut) are known by their name and what they hold,
// and the next run removes them.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace zarn {

// One file or directory of a set, relative to the set's folder.
struct SetEntry {
    std::string path;  // "disk1/_.QX1", "disk1", "disk2.img"
    bool directory = false;
};

// What a set's folder holds.
struct SetShape {
    std::vector<SetEntry> entries;  // each directory before what it holds
    // Whether a file found where the set has one can be what its writer
    // writes there, or the start of it (a write cut short); null: any
    // regular file can.
    bool (*may_be_written_here)(const std::string& file) = nullptr;
};

// `dir` holds nothing but entries of the shape, each of its kind (a
// directory, or a regular file that may be written there); an empty `dir`
// does. False when `dir` or a directory in it cannot be read.
bool holds_part_of_set(const std::string& dir, const SetShape& shape);

enum class OutputDirKind { missing, empty, earlier_disk_set, other };

// What OUTDIR is before a set is written there: missing, an empty
// directory, an earlier set (a directory that holds part of `earlier`), or
// other (anything else, or one that cannot be read).
OutputDirKind inspect_set_dir(const std::string& outdir, const SetShape& earlier);

// How writing a set, or a step of it, went: "" when it went well, else one
// line saying why not.
using SetOutcome = Result<void>;

// A set being written.
struct Staging {
    std::string folder;              // OUTDIR.mkdisks-XXXXXX
    std::vector<std::string> paths;  // the set's paths in the folder, then the folder: the order of removal
};

// What begin_staging did: the set begun, or why it was not.
using StagingBegun = Result<Staging>;

// Makes the folder beside `outdir` (mode 0755) with the shape's directories.
// From then on SIGINT, SIGTERM and SIGHUP remove it, until finish_staging or
// drop_staging. No staging when it cannot, the error saying why and nothing
// left.
StagingBegun begin_staging(const std::string& outdir, const SetShape& shape);

// `relative` in the folder.
std::string staged_path(const Staging& staging, std::string_view relative);

// Writes the new file `relative` in the folder whole (platform/files/
// whole_file.h) with exactly the permission bits `mode`, whatever the
// umask. When it cannot, the error says why and nothing of it is left.
SetOutcome write_staged_file(const Staging& staging, std::string_view relative, std::span<const uint8_t> bytes,
                             mode_t mode);

// Removes the folder and what of the set is in it (nothing else), and stops
// watching for signals.
void drop_staging(const Staging& staging);

// Puts the complete set in OUTDIR's place: a missing or empty OUTDIR is
// replaced by the folder in one rename; an earlier set (`replaces_earlier`,
// a set of the same shape) is swapped with it in one step and then removed.
// On failure OUTDIR is as it was, the folder is dropped and the error says
// why. Either way the signals are no longer watched.
SetOutcome finish_staging(const Staging& staging, const std::string& outdir, bool replaces_earlier);

// Removes what interrupted runs left beside OUTDIR: folders named
// OUTDIR.mkdisks-XXXXXX that hold nothing but part of a set of one of the
// shapes. Anything else there stays.
void clear_stale_staging(const std::string& outdir, std::span<const SetShape* const> shapes);

// `path` without the slashes at its end ("/" stays "/").
std::string without_trailing_slashes(std::string path);

// "what: " and the text of errno.
std::string system_error(const std::string& what);

}  // namespace zarn
