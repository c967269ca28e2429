/*
 * Turns a program name into what to run. find_program looks for a file on the drives, using
 * find_in first for the directory the name gives and then for the PATH entries, and classify
 * decides what the file found means; find_builtin does without the drives. Both take the host
 * program from stand_in_for, so the contents of a file never choose what runs.
 */
#include "platform/dos/program_search.h"

#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <climits>

#include "platform/dos/ascii_case.h"
#include "platform/dos/drive_paths.h"
#include "platform/dos/host_path_walk.h"
#include "platform/files/posix_files.h"

namespace zarn::host {

namespace {

// The order matters: with EDIT.COM and EDIT.BAT in one directory, EDIT finds EDIT.COM.
constexpr std::array<std::string_view, 3> PROGRAM_EXTENSIONS = {".COM", ".EXE", ".BAT"};
constexpr std::array<std::string_view, 4> BUILTIN_PROGRAMS = {"command", "install", "expando", "splice"};
constexpr std::array<std::string_view, 2> BUILTIN_EXTENSIONS = {".COM", ".EXE"};

// access alone would also accept a directory that may be searched, so the file type is checked
// first.
bool is_executable_file(const std::string& path) { return is_regular_file(path) && access(path.c_str(), X_OK) == 0; }

// "SPLICE.EXE" -> "SPLICE".
std::string_view base_name(std::string_view file_name) { return file_name.substr(0, file_name.rfind('.')); }

FoundProgram classify(const DrivePath& found, const StandInPrograms& stand_ins) {
    FoundProgram out;
    out.dos_path = drive_name(found.drive) + "\\" + found.below_root;
    const std::string_view name = last_path_name(found.below_root);
    const size_t dot = name.rfind('.');
    if (dot != std::string_view::npos && same_name_ignoring_case(name.substr(dot), ".BAT")) {
        out.kind = ProgramKind::batch;
        return out;
    }
    // Whatever the file holds, only a stand-in runs for it.
    out.run_path = stand_in_for(stand_ins, base_name(name));
    out.kind = out.run_path.empty() ? ProgramKind::cannot_run : ProgramKind::stand_in;
    return out;
}

// Tries `prefix` + `base` (+ each program extension when `base` has none).
std::optional<FoundProgram> find_in(const DriveTable& table, const std::string& prefix, std::string_view base,
                                    const StandInPrograms& stand_ins) {
    // A dot in the base name means one try, as given: EDIT.TXT is looked for under that name only,
    // while EDIT is tried as EDIT.COM, EDIT.EXE and EDIT.BAT, never bare.
    const bool has_extension = base.find('.') != std::string_view::npos;
    for (size_t i = 0; i < (has_extension ? 1 : PROGRAM_EXTENSIONS.size()); ++i) {
        std::string candidate = prefix + std::string(base);
        if (!has_extension) candidate += PROGRAM_EXTENSIONS[i];
        const DrivePath resolved = resolve_drive_path(table, candidate);
        // The first file ends the search even when classify finds that it cannot run; a directory
        // of that name is passed over.
        if (resolved.status == PathStatus::ok && resolved.kind == NodeKind::file) return classify(resolved, stand_ins);
    }
    return std::nullopt;
}

}  // namespace

std::string programs_dir_from(const std::string& program_dir, std::string_view programs_from_bindir) {
    if (program_dir.empty()) return {};
    const std::string installed = join_host_path(program_dir, std::string(programs_from_bindir));
    return !programs_from_bindir.empty() && is_directory(installed) ? installed : program_dir;
}

std::string system_programs_dir() { return programs_dir_from(running_program_dir(), ZARN_PROGRAMS_FROM_BINDIR); }

StandInPrograms stand_ins_from_environment() { return {system_programs_dir(), user_programs_from_environment()}; }

std::string stand_in_for(const StandInPrograms& stand_ins, std::string_view name) {
    // The user's list is searched first, so an entry there replaces a built-in of the same name;
    // the first match wins.
    for (const UserProgram& program : stand_ins.user)
        if (same_name_ignoring_case(program.name, name)) return program.host_path;
    if (stand_ins.system_dir.empty()) return {};
    // Only this system's DOS-side programs stand in: never a host tool
    // (dos, mkdisks, ...) that happens to lie beside them.
    for (const std::string_view program : BUILTIN_PROGRAMS) {
        if (!same_name_ignoring_case(name, program)) continue;
        std::string path = join_host_path(stand_ins.system_dir, std::string(program));
        // A built-in name that matches settles the result: empty when its file is not executable.
        return is_executable_file(path) ? path : std::string();
    }
    return {};
}

std::optional<FoundProgram> find_builtin(std::string_view name, const StandInPrograms& stand_ins) {
    if (name.find_first_of("/\\:") != std::string_view::npos) return std::nullopt;
    for (const std::string_view extension : BUILTIN_EXTENSIONS) {
        // Strictly longer, so a bare .COM is not cut down to nothing. At most one extension comes
        // off: splice.exe.com becomes splice.exe, which valid_program_name refuses for its dot.
        if (name.size() > extension.size() &&
            same_name_ignoring_case(name.substr(name.size() - extension.size()), extension)) {
            name.remove_suffix(extension.size());
            break;
        }
    }
    if (!valid_program_name(name)) return std::nullopt;
    std::string program = stand_in_for(stand_ins, name);
    if (program.empty()) return std::nullopt;
    // No file on a drive is involved, so dos_path is just the bare name in lower case: SPLICE.EXE
    // gives splice.
    return FoundProgram{.kind = ProgramKind::stand_in, .dos_path = to_ascii_lower(name), .run_path = program};
}

std::optional<FoundProgram> find_program(const DriveTable& table, std::string_view name, std::string_view path_variable,
                                         const StandInPrograms& stand_ins) {
    const std::string_view base = last_path_name(name);
    if (base.empty() || base == "." || base == "..") return std::nullopt;
    const std::string prefix(name.substr(0, name.size() - base.size()));
    if (std::optional<FoundProgram> found = find_in(table, prefix, base, stand_ins)) return found;
    if (names_drive(name) || is_path_separator(name[0])) return std::nullopt;
    while (!path_variable.empty()) {
        const size_t semicolon = path_variable.find(';');
        const std::string_view dir = path_variable.substr(0, semicolon);
        // The entry is taken off before it is looked at, so skipping an empty one, as between two
        // semicolons, still moves the loop on.
        path_variable = semicolon == std::string_view::npos ? std::string_view() : path_variable.substr(semicolon + 1);
        if (dir.empty()) continue;
        // The prefix goes along, so the directory part of a relative name is kept for each PATH
        // entry.
        if (std::optional<FoundProgram> found = find_in(table, path_in(dir, prefix), base, stand_ins)) return found;
    }
    return std::nullopt;
}

}  // namespace zarn::host
