/*
 * Turns the text of a DOS path into a drive number and a list of names. parse_dos_path settles the
 * drive first and refuses malformed text, then fills one list from up to two sources: the drive's
 * current directory when the rest of the path is relative, and after it the rest itself. Both pass
 * through apply_names on the same list, so a ".." in the path can remove names that came from the
 * current directory.
 */
#include "platform/dos/dos_path_parser.h"

namespace zarn::host {

namespace {

// Splits at separators, applying "." and ".." to `names` as it goes.
void apply_names(std::string_view path, std::vector<std::string>& names) {
    size_t start = 0;
    // The "<=" allows one more turn after a trailing separator; it yields an empty name, which is
    // skipped.
    while (start <= path.size()) {
        size_t end = start;
        while (end < path.size() && !is_path_separator(path[end])) ++end;
        const std::string_view name = path.substr(start, end - start);
        if (name == "..") {
            if (!names.empty()) names.pop_back();
        } else if (!name.empty() && name != ".") {
            names.emplace_back(name);
        }
        start = end + 1;
    }
}

}  // namespace

DosPathNames parse_dos_path(const DriveTable& table, std::string_view path) {
    const int drive = names_drive(path) ? drive_number(path[0]) : table.current_drive;
    const auto failed = [drive](ParseStatus status) {
        DosPathNames out = path_failure<DosPathNames>(status);
        out.drive = drive;
        return out;
    };
    // Malformed text is refused before the drive is looked at, so it gives bad_name even on an
    // unmounted drive.
    if (path.empty() || path.find('\0') != std::string_view::npos) return failed(ParseStatus::bad_name);
    std::string_view rest = path;
    if (names_drive(path)) {
        if (drive == 0) return failed(ParseStatus::bad_name);
        rest = path.substr(2);
    }
    // The prefix is already cut off, so a colon still here is misplaced, as in "A:B:C".
    if (rest.find(':') != std::string_view::npos) return failed(ParseStatus::bad_name);
    const Drive* mounted = table.drive(drive);
    if (mounted == nullptr) return failed(ParseStatus::no_drive);
    DosPathNames out;
    out.drive = drive;
    // With current directory "GAMES\ZARN", "..\X" gives GAMES, X; "\X" starts from an empty list
    // and gives X.
    if (rest.empty() || !is_path_separator(rest[0])) apply_names(mounted->current_dir, out.names);
    apply_names(rest, out.names);
    return out;
}

std::string drive_name(int drive) { return {drive_letter(drive), ':'}; }

std::string_view last_path_name(std::string_view path) {
    const size_t end = path.find_last_of("\\/:");
    return end == std::string_view::npos ? path : path.substr(end + 1);
}

std::string path_in(std::string_view dir, std::string_view name) {
    std::string out(dir);
    if (!out.empty() && !is_path_separator(out.back()) && out.back() != ':') out += '\\';
    out += name;
    return out;
}

}  // namespace zarn::host
