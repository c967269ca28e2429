// Host programs that the user who starts `dos` names for DOS programs
// (`dos --program NAME=HOSTPATH`): the DOS program NAME, found on a drive or
// not, runs the host program HOSTPATH. Nothing on a drive ever adds to this
// list: `dos` makes it from its own command line and hands it to every
// program it starts in the environment, as it hands on the drive table.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace zarn::host {

inline constexpr char USER_PROGRAMS_VARIABLE[] = "ZARN_PROGRAMS";

struct UserProgram {
    std::string name;       // a DOS name without extension, as given; compared ignoring case
    std::string host_path;  // an absolute host path
};

// A name a DOS program can have without extension: not empty, printable
// ASCII, none of the characters DOS keeps out of names (blank . " / \ [ ] :
// | < > + = ; , * ?).
bool valid_program_name(std::string_view name);

// "NAME=HOSTPATH" as the user gives it: NAME must be a valid program name,
// HOSTPATH an executable regular file; it is made absolute (symbolic links
// resolved), as programs start in other working directories. A failure
// says why, for a message.
Result<UserProgram> parse_user_program(std::string_view option);

// The list as one environment value, and back. decode gives nothing for
// anything it did not write.
std::string encode_user_programs(const std::vector<UserProgram>& programs);
std::optional<std::vector<UserProgram>> decode_user_programs(std::string_view text);

// The list in the environment; empty when it is absent or damaged.
std::vector<UserProgram> user_programs_from_environment();

}  // namespace zarn::host
