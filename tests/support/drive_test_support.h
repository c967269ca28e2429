// Helpers for the drive-side tests: a drive table over directories, and
// where the built programs are.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "platform/dos/drive_table.h"

namespace zarn::test {

// A table mounting each (letter, dirs) pair, current drive = the first.
host::DriveTable make_table(const std::vector<std::pair<char, std::vector<std::string>>>& mounts);

// The directory of the built programs.
std::string bin_dir();

// Puts the test programs' dos_probe at host path `path` (its directory made
// as needed), an executable the host runs as it is: only this system's own
// programs stand in for DOS executables, so the probe is never one.
void put_probe(const std::string& path);

}  // namespace zarn::test
