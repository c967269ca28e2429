/*
 * Resolves a DOS path in two stages: the text is reduced to a list of names, then those names are
 * walked down from the mounted root on the host. Since "." and ".." are settled as text before the
 * walk, a ".." never climbs out of a symbolic link's target. A refusal at either stage comes back
 * as the status of the result. Nothing is kept between calls, so the host may have changed by the
 * time the caller uses the path.
 */
#include "platform/dos/dos_path.h"

#include <dirent.h>
#include <sys/stat.h>

#include <climits>
#include <cstdlib>
#include <vector>

#include "platform/files/posix_files.h"

namespace zarn::host {

namespace {

bool is_separator(char c) { return c == '\\' || c == '/'; }

// Bytes outside a to z pass unchanged, so the bytes of a non-ASCII name must match exactly.
char ascii_upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// Splits at separators, applying "." and ".." to `names` as it goes.
void apply_names(std::string_view path, std::vector<std::string>& names) {
    size_t start = 0;
    // With `<=`, an empty path or one that ends in a separator yields a last empty name, which is
    // dropped below; start then becomes size + 1 and ends the loop.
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

// The entry of host directory `dir` that is `name` ignoring case: the exact
// name when it exists, else the first match in byte order; "" when none.
std::string match_entry(const std::string& dir, const std::string& name) {
    struct stat st {};
    // lstat also finds a link that leads nowhere, so it reaches the link check in resolve_dos_path
    // instead of passing for a missing name.
    if (lstat(join_host_path(dir, name).c_str(), &st) == 0) return name;
    DIR* stream = opendir(dir.c_str());
    if (stream == nullptr) return {};
    std::string best;
    while (const dirent* entry = readdir(stream)) {
        const std::string_view candidate = entry->d_name;
        if (candidate == "." || candidate == "..") continue;
        // readdir gives no useful order, so the whole directory is scanned: for "readme" with
        // "Readme" and "README" present, "README" wins because 'E' sorts before 'e'.
        if (same_name_ignoring_case(candidate, name) && (best.empty() || candidate < best))
            best = candidate;
    }
    closedir(stream);
    return best;
}

std::string real_path(const std::string& path) {
    char resolved[PATH_MAX];
    return realpath(path.c_str(), resolved) != nullptr ? std::string(resolved) : std::string();
}

bool is_inside(const std::string& root, const std::string& path) {
    // "/" already ends in the separator that the test below looks for after the root. For root
    // "/srv/c", "/srv/c/x" is inside but "/srv/cd" is not, as its byte 6 is 'd'.
    if (root == "/") return true;
    return path == root || (path.size() > root.size() && path.compare(0, root.size(), root) == 0 &&
                            path[root.size()] == '/');
}

ResolvedPath refused(PathStatus status) {
    ResolvedPath out;
    out.status = status;
    return out;
}

}  // namespace

bool same_name_ignoring_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (ascii_upper(a[i]) != ascii_upper(b[i])) return false;
    return true;
}

std::string join_host_path(const std::string& dir, std::string_view name) {
    std::string out = dir;
    if (out.empty() || out.back() != '/') out += '/';
    out += name;
    return out;
}

int path_drive(const DriveTable& table, std::string_view path) {
    if (path.size() >= 2 && path[1] == ':') return drive_number(path[0]);
    return table.current_drive;
}

ResolvedPath resolve_dos_path(const DriveTable& table, std::string_view path) {
    // A NUL would cut the host path short at c_str(), so a different file would be looked up.
    if (path.empty() || path.find('\0') != std::string_view::npos) return refused(PathStatus::bad_name);
    std::string_view rest = path;
    if (path.size() >= 2 && path[1] == ':') {
        if (drive_number(path[0]) == 0) return refused(PathStatus::bad_name);
        rest = path.substr(2);
    }
    if (rest.find(':') != std::string_view::npos) return refused(PathStatus::bad_name);
    const int number = path_drive(table, path);
    const Drive* drive = table.drive(number);
    if (drive == nullptr) return refused(PathStatus::no_drive);

    std::vector<std::string> names;
    // "C:" alone and relative paths start from the current directory: "GAMES\A" with "..\B" gives
    // GAMES, B.
    if (rest.empty() || !is_separator(rest[0])) apply_names(drive->current_dir, names);
    apply_names(rest, names);

    // Walk down from the root, taking the host spelling of each name found.
    const std::string& root = drive->root();
    std::string root_real;  // worked out when the first link is met
    std::string host = root;
    std::string below;
    bool found = true;
    size_t found_count = 0;
    for (const std::string& given : names) {
        // Nothing can exist below a missing name, so after the first miss the remaining names are
        // taken as given without a lookup.
        std::string name = found ? match_entry(host, given) : std::string();
        if (name.empty()) {
            found = false;
            name = given;
        }
        host = join_host_path(host, name);
        if (!below.empty()) below += '\\';
        below += name;
        if (!found) continue;
        struct stat st {};
        // Each link is checked as it is met, before the walk goes through it. The host path keeps
        // the link's own name; the resolved target serves only for this check.
        if (lstat(host.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
            if (root_real.empty()) root_real = real_path(root);
            const std::string target = real_path(host);
            if (root_real.empty() || target.empty() || !is_inside(root_real, target))
                return refused(PathStatus::outside_mount);
        }
        if (is_directory(host)) ++found_count;
    }
    ResolvedPath out;
    out.drive = number;
    out.below_root = std::move(below);
    out.host_path = std::move(host);
    // With names A, B, C and only A and B directories, the count is 2 and 2 + 1 >= 3 holds; with B
    // missing it is 1 and the test fails. The root itself has no names and passes.
    out.parent_exists = names.empty() || found_count + 1 >= names.size();
    return out;
}

}  // namespace zarn::host
