// Finding a program the way DOS starts one: a bare name is tried with
// ".com", ".exe" and ".bat" in turn in the current directory (or the
// directory the name gives), then in each directory of PATH, unless the name
// names a drive or begins with a backslash. PATH holds DOS paths separated by
// ";"; entries that do not resolve are passed over.
//
// Nothing found on a drive is ever run by the host as it is: a drive's files
// are the disk's, and a disk is not trusted with the user's rights, whatever
// its bytes (a DOS executable, a host executable, a script). A program found
// runs as the host program that stands in for its name, its base name
// without extension in any case: the one the user of dos gave for that name
// (user_programs.h), else this system's DOS-side program of that name
// (command, install, expando or splice) in the directory of this system's
// programs. Any other name cannot run, whatever lies in that directory. A
// batch file runs through the command interpreter, its lines under the same
// rule. Directories, images and archives alike.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos/drive_table.h"
#include "platform/dos/user_programs.h"

namespace zarn::host {

// What DOS says of a program it cannot find or run.
inline constexpr std::string_view BAD_COMMAND = "Bad command or file name\n";

enum class ProgramKind {
    stand_in,    // run the host program that stands in for its name
    batch,       // a .bat file: run through the command interpreter
    cannot_run,  // no host program stands in for its name
};

struct FoundProgram {
    ProgramKind kind = ProgramKind::cannot_run;
    std::string dos_path;  // the file found, as a full DOS path ("A:\BIN\SPLICE.EXE")
    std::string run_path;  // the host program to run; "" for batch and cannot_run
};

// The host programs that may stand in for DOS programs.
struct StandInPrograms {
    std::string system_dir = {};         // this system's programs; "" for none
    std::vector<UserProgram> user = {};  // given by the user of dos, first
};

// The stand-ins of a program started under dos: this system's programs
// (system_programs_dir) and the user's from the environment.
StandInPrograms stand_ins_from_environment();

// The host program that stands in for the DOS program `name` (a base name
// without extension, any case): the user's of that name, else this system's
// DOS-side program of that name when it is an executable in system_dir; ""
// when none does.
std::string stand_in_for(const StandInPrograms& stand_ins, std::string_view name);

// The first file found, runnable or not; nothing when no file is found.
std::optional<FoundProgram> find_program(const DriveTable& table, std::string_view name, std::string_view path_variable,
                                         const StandInPrograms& stand_ins);

// The directory of this system's own programs (install, expando, command,
// splice). In an installed tree it is the libexec directory, found from the
// running program's directory by the relative path the build was configured
// with, so that a moved prefix still works; in the build tree, where there
// is no such directory, it is the running program's directory. "" when the
// host does not say where the running program is.
std::string system_programs_dir();

// The directory `programs_from_bindir` names relative to `program_dir`
// when that is a directory, else `program_dir`: the rule of
// system_programs_dir, for any directory.
std::string programs_dir_from(const std::string& program_dir, std::string_view programs_from_bindir);

// Programs found on no drive, as a DOS emulator has built-in commands: a
// bare name (no drive, no directory), in any case, with or without ".com" or
// ".exe", runs its stand-in when it has one (this system's "command",
// "install", "expando", "splice", or a name the user gave). Nothing for any
// other name, or when the program is not there.
std::optional<FoundProgram> find_builtin(std::string_view name, const StandInPrograms& stand_ins);

}  // namespace zarn::host
