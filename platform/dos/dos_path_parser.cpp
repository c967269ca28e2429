#include "platform/dos/dos_path_parser.h"

namespace zarn::host {

namespace {

bool is_separator(char c) { return c == '\\' || c == '/'; }

// Splits at separators, applying "." and ".." to `names` as it goes.
void apply_names(std::string_view path, std::vector<std::string>& names) {
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = start;
        while (end < path.size() && !is_separator(path[end])) ++end;
        const std::string_view name = path.substr(start, end - start);
        if (name == "..") {
            if (!names.empty()) names.pop_back();
        } else if (!name.empty() && name != ".") {
            names.emplace_back(name);
        }
        start = end + 1;
    }
}

DosPathNames refused(PathStatus status) {
    DosPathNames out;
    out.status = status;
    return out;
}

}  // namespace

int path_drive(const DriveTable& table, std::string_view path) {
    if (path.size() >= 2 && path[1] == ':') return drive_number(path[0]);
    return table.current_drive;
}

DosPathNames parse_dos_path(const DriveTable& table, std::string_view path) {
    if (path.empty() || path.find('\0') != std::string_view::npos) return refused(PathStatus::bad_name);
    std::string_view rest = path;
    if (path.size() >= 2 && path[1] == ':') {
        if (drive_number(path[0]) == 0) return refused(PathStatus::bad_name);
        rest = path.substr(2);
    }
    if (rest.find(':') != std::string_view::npos) return refused(PathStatus::bad_name);
    DosPathNames out;
    out.drive = path_drive(table, path);
    const Drive* drive = table.drive(out.drive);
    if (drive == nullptr) return refused(PathStatus::no_drive);
    if (rest.empty() || !is_separator(rest[0])) apply_names(drive->current_dir, out.names);
    apply_names(rest, out.names);
    return out;
}

}  // namespace zarn::host
