// The command interpreter's one job: run one command line. The line is split
// on blanks, never handed to a host shell. Built in are `copy` (see
// copy_command.h) and `subst` (the host has no substituted drives: "subst X:
// /d" changes nothing); any other first word is started as a program, found
// as start_program finds one, with the other words as its arguments. A batch
// file found that way is run here, one line after the other.
#pragma once

#include <string_view>

#include "platform/console/console.h"
#include "platform/dos/host_dos.h"

namespace zarn::host {

// Returns the status the interpreter ends with: the built-in's or the
// program's; 1 and "Bad command or file name" when no program is found; 0
// for an empty line.
int run_command_line(HostDos& dos, Console& console, std::string_view line);

// `subst` with the words after it: 0 for none (nothing to list) and for
// "X: /d"; a message and 1 for anything else.
int subst_command(std::span<const std::string_view> args, Console& console);

}  // namespace zarn::host
