// What every host tool's command line has in common: options read with
// getopt_long, its messages under the tool's own name, a hint to --help
// after them, and the version line.
#pragma once

#include <optional>

namespace zarn {

// Makes getopt_long's messages begin "NAME: " (it writes argv[0], which is
// the path the tool was started by). Call it before the first getopt_long.
void name_option_messages(char** argv, const char* name);

// "NAME VERSION" on standard output, the version being the project's.
// Returns 0, the status of a --version run.
int print_version(const char* name);

// "Try 'NAME --help' for more information." on standard error, after a
// message about bad use (getopt_long's or the tool's own). Returns 2, the
// status of bad use.
int suggest_help(const char* name);

// The options of a tool that has only -h/--help and --version, read with
// getopt_long under the tool's name. With help: `usage`, then `help`, on
// standard output, and 0; with --version: the version line, and 0; with a
// bad option: getopt_long's message, the hint to --help, and 2. No value
// when none of these came: the operands begin at optind.
std::optional<int> read_help_and_version(int argc, char** argv, const char* name, const char* usage, const char* help);

// True when the arguments are exactly one of the two spellings of help
// ("-h", "--help") or exactly "--version": for the DOS-side programs, whose
// command lines keep DOS syntax and take these only as their one argument.
bool asks_for_help(int argc, char** argv);
bool asks_for_version(int argc, char** argv);

}  // namespace zarn
