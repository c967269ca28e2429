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

}  // namespace zarn::test
