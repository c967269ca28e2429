#include "platform/dos/program_search.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <climits>

#include "platform/dos/ascii_case.h"
#include "platform/dos/dos_path.h"
#include "platform/dos/drive_files.h"
#include "platform/files/posix_files.h"

namespace zarn::host {

namespace {

constexpr std::array<std::string_view, 3> PROGRAM_EXTENSIONS = {".COM", ".EXE", ".BAT"};
constexpr std::array<std::string_view, 4> BUILTIN_PROGRAMS = {"command", "install", "expando", "splice"};
constexpr std::array<std::string_view, 2> BUILTIN_EXTENSIONS = {".COM", ".EXE"};

bool is_separator(char c) { return c == '\\' || c == '/'; }

bool is_executable_file(const std::string& path) {
    return is_regular_file(path) && access(path.c_str(), X_OK) == 0;
}

bool begins_with_mz(const std::string& path) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    char head[2] = {};
    const bool mz = read(fd, head, 2) == 2 && head[0] == 'M' && head[1] == 'Z';
    close(fd);
    return mz;
}

std::string_view last_name(std::string_view path) {
    const size_t slash = path.find_last_of("/\\:");
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// "SPLICE.EXE" -> "splice".
std::string stand_in_name(std::string_view file_name) {
    const size_t dot = file_name.rfind('.');
    return to_ascii_lower(file_name.substr(0, dot));
}

// One of this system's DOS-side programs, by its lower-case name: the only
// programs that stand in for a file the host cannot run.
bool is_dos_side_program(std::string_view name) {
    for (const std::string_view program : BUILTIN_PROGRAMS)
        if (name == program) return true;
    return false;
}

FoundProgram classify(const DrivePath& found, const std::string& stand_in_dir) {
    FoundProgram out;
    out.file = found.host_path;
    out.dos_path = std::string(1, drive_letter(found.drive)) + ":\\" + found.below_root;
    const std::string_view name = last_name(found.below_root);
    const size_t dot = name.rfind('.');
    if (dot != std::string_view::npos && same_name_ignoring_case(name.substr(dot), ".BAT")) {
        out.kind = ProgramKind::batch;
        return out;
    }
    // A file on an image is never run by the host itself: the host program
    // of its name stands in for it.
    if (!found.host_path.empty() && !begins_with_mz(found.host_path) &&
        access(found.host_path.c_str(), X_OK) == 0) {
        out.kind = ProgramKind::host;
        out.run_path = found.host_path;
        return out;
    }
    // Only this system's DOS-side programs stand in: never a host tool
    // (dos, mkdisks, ...) that happens to lie beside them.
    const std::string base = stand_in_name(name);
    const std::string stand_in = join_host_path(stand_in_dir, base);
    if (!stand_in_dir.empty() && is_dos_side_program(base) && is_executable_file(stand_in)) {
        out.kind = ProgramKind::stand_in;
        out.run_path = stand_in;
    } else {
        out.kind = ProgramKind::cannot_run;
    }
    return out;
}

// Tries `prefix` + `base` (+ each program extension when `base` has none).
std::optional<FoundProgram> find_in(const DriveTable& table, const std::string& prefix,
                                    std::string_view base, const std::string& stand_in_dir) {
    const bool has_extension = base.find('.') != std::string_view::npos;
    for (size_t i = 0; i < (has_extension ? 1 : PROGRAM_EXTENSIONS.size()); ++i) {
        std::string candidate = prefix + std::string(base);
        if (!has_extension) candidate += PROGRAM_EXTENSIONS[i];
        const DrivePath resolved = resolve_drive_path(table, candidate);
        if (resolved.status == PathStatus::ok && resolved.kind == NodeKind::file)
            return classify(resolved, stand_in_dir);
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

std::optional<FoundProgram> find_builtin(std::string_view name, const std::string& programs_dir) {
    if (programs_dir.empty() || name.find_first_of("/\\:") != std::string_view::npos) return std::nullopt;
    for (const std::string_view extension : BUILTIN_EXTENSIONS) {
        if (name.size() > extension.size() &&
            same_name_ignoring_case(name.substr(name.size() - extension.size()), extension)) {
            name.remove_suffix(extension.size());
            break;
        }
    }
    for (const std::string_view builtin : BUILTIN_PROGRAMS) {
        if (!same_name_ignoring_case(name, builtin)) continue;
        const std::string program = join_host_path(programs_dir, std::string(builtin));
        if (!is_executable_file(program)) return std::nullopt;
        return FoundProgram{.kind = ProgramKind::host, .dos_path = std::string(builtin), .file = program,
                            .run_path = program};
    }
    return std::nullopt;
}

std::optional<FoundProgram> find_program(const DriveTable& table, std::string_view name,
                                         std::string_view path_variable, const std::string& stand_in_dir) {
    const std::string_view base = last_name(name);
    if (base.empty() || base == "." || base == "..") return std::nullopt;
    const std::string prefix(name.substr(0, name.size() - base.size()));
    if (std::optional<FoundProgram> found = find_in(table, prefix, base, stand_in_dir)) return found;
    const bool names_drive = name.size() >= 2 && name[1] == ':';
    if (names_drive || is_separator(name[0])) return std::nullopt;
    while (!path_variable.empty()) {
        const size_t semicolon = path_variable.find(';');
        std::string dir(path_variable.substr(0, semicolon));
        path_variable = semicolon == std::string_view::npos ? std::string_view() : path_variable.substr(semicolon + 1);
        if (dir.empty()) continue;
        if (!is_separator(dir.back()) && dir.back() != ':') dir += '\\';
        if (std::optional<FoundProgram> found = find_in(table, dir + prefix, base, stand_in_dir)) return found;
    }
    return std::nullopt;
}

}  // namespace zarn::host
