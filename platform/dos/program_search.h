// Finding a program the way DOS starts one: a bare name is tried with
// ".com", ".exe" and ".bat" in turn in the current directory (or the
// directory the name gives), then in each directory of PATH, unless the name
// names a drive or begins with a backslash. PATH holds DOS paths separated by
// ";"; entries that do not resolve are passed over.
//
// A file found that the host cannot run (it begins with "MZ", the mark of a
// DOS executable, or it is not executable) stands for the host program of the
// same base name, lower case and without extension, in the directory of
// stand-ins (the one that holds the running program), when that name is one
// of this system's DOS-side programs: command, install, expando or splice.
// Any other name cannot run, whatever lies in that directory. So does every
// file found on an image, which the host never runs itself.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/dos/drive_table.h"

namespace zarn::host {

// What DOS says of a program it cannot find or run.
inline constexpr std::string_view BAD_COMMAND = "Bad command or file name\n";

enum class ProgramKind {
    host,        // a host executable: run it
    stand_in,    // a file the host cannot run: run the DOS-side program of its name
    batch,       // a .bat file: run through the command interpreter
    cannot_run,  // a file the host cannot run, and no DOS-side program stands in for it
};

struct FoundProgram {
    ProgramKind kind = ProgramKind::cannot_run;
    std::string dos_path;   // the file found, as a full DOS path ("A:\BIN\SPLICE.EXE")
    std::string file;       // the file found, as a host path; "" on an image
    std::string run_path;   // the host program to run; "" for batch and cannot_run
};

// The first file found, runnable or not; nothing when no file is found.
std::optional<FoundProgram> find_program(const DriveTable& table, std::string_view name,
                                         std::string_view path_variable, const std::string& stand_in_dir);

// The directory of this system's own programs (install, expando, command,
// splice, and the disk programs in disk-programs/). In an installed tree it
// is the libexec directory, found from the running program's directory by
// the relative path the build was configured with, so that a moved prefix
// still works; in the build tree, where there is no such directory, it is
// the running program's directory. "" when the host does not say where the
// running program is.
std::string system_programs_dir();

// The directory `programs_from_bindir` names relative to `program_dir`
// when that is a directory, else `program_dir`: the rule of
// system_programs_dir, for any directory.
std::string programs_dir_from(const std::string& program_dir, std::string_view programs_from_bindir);

// This system's own programs, as a DOS emulator has built-in commands: a
// bare name (no drive, no directory) that is "command", "install", "expando"
// or "splice", in any case, with or without ".com" or ".exe", is the host
// program of that name in `programs_dir`. Nothing for any other name, or
// when the program is not there.
std::optional<FoundProgram> find_builtin(std::string_view name, const std::string& programs_dir);

}  // namespace zarn::host
