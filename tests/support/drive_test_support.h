// Helpers for the drive-side tests: a drive table over directories,
// archives written by libarchive, and where the built programs are.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "platform/dos/drive_table.h"

namespace zarn::test {

// A table mounting each (letter, dirs) pair, current drive = the first.
host::DriveTable make_table(const std::vector<std::pair<char, std::vector<std::string>>>& mounts);

// What the file at `path` is on the host (symbolic links followed); none
// known when there is nothing there.
host::FileIdentity identity_of_path(const std::string& path);

// A file of an archive that write_archive makes.
struct ArchiveFile {
    std::string name;  // UTF-8
    std::string content;
};

// Writes `files` into a new archive at `path` in libarchive's format
// `format` ("zip", "7zip", "ustar", "raw"...) through its filter `filter`
// ("" for none, "gzip"...), with its writer's `options` ("" or such as
// "compression=store"), in a UTF-8 locale of this thread's, so that a
// format that stores names as Unicode gets them whole. False, with a test
// failure, when the library refuses.
bool write_archive(const std::string& path, const std::string& format, const std::string& filter,
                   const std::string& options, const std::vector<ArchiveFile>& files);

// The directory of the built programs.
std::string bin_dir();

// Puts the test programs' dos_probe at host path `path` (its directory made
// as needed). Nothing on a drive runs as it is, so the copy only names the
// program: what runs for the DOS name DOS_PROBE is the probe that dos is
// given with probe_option(), or that probe_environment() names to a
// program started as dos starts it.
void put_probe(const std::string& path);

// The dos option "--program=DOS_PROBE=<the probe in the test programs>".
std::string probe_option();

// The environment entry that dos gives its programs for that option.
std::string probe_environment();

}  // namespace zarn::test
