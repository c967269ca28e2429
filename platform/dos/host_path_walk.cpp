/*
 * Walks DOS names down a host directory tree one at a time, building the host path and the DOS
 * path side by side. After the first name that is not found, the rest are appended as given
 * without looking at the disk. Links are judged as they are met, by comparing their canonical
 * target with the canonical root.
 */
#include "platform/dos/host_path_walk.h"

#include <sys/stat.h>

#include <climits>
#include <cstdlib>
#include <optional>
#include <vector>

#include "platform/files/posix_files.h"

namespace zarn::host {

namespace {

// The entry of host directory `dir` that is `name` ignoring case: the exact
// name when it exists, else the first match in byte order; "" when none.
std::string match_entry(const std::string& dir, const std::string& name) {
    struct stat st {};
    // lstat does not follow links, so a link that leads nowhere still counts as an entry and
    // reaches the link check in walk_on_host.
    if (lstat(join_host_path(dir, name).c_str(), &st) == 0) return name;
    const std::optional<std::vector<std::string>> entries = list_directory(dir);
    if (!entries) return {};
    std::string best;
    // For notes.txt, with NOTES.txt and Notes.txt present, NOTES.txt wins: "O" sorts before "o".
    for (const std::string& candidate : *entries)
        if (same_name_ignoring_case(candidate, name) && (best.empty() || candidate < best)) best = candidate;
    return best;
}

NodeKind kind_on_host(const std::string& path) {
    struct stat st {};
    // stat follows links, so a link to a file counts as a file.
    if (stat(path.c_str(), &st) != 0) return NodeKind::missing;
    if (S_ISREG(st.st_mode)) return NodeKind::file;
    if (S_ISDIR(st.st_mode)) return NodeKind::directory;
    return NodeKind::other;
}

}  // namespace

DrivePath walk_on_host(const std::string& root, const DosPathNames& parsed) {
    const std::vector<std::string>& names = parsed.names;
    std::string root_real;  // worked out when the first link is met
    std::string host = root;
    std::string below;
    bool found = true;
    size_t found_count = 0;
    for (const std::string& given : names) {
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
        if (lstat(host.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
            if (root_real.empty()) root_real = real_host_path(root);
            const std::string target = real_host_path(host);
            // A link that cannot be resolved is refused too, as nothing shows that it stays
            // inside.
            if (root_real.empty() || target.empty() || !path_within(target, root_real))
                return path_failure<DrivePath>(PathStatus::outside_mount);
        }
        if (is_directory(host)) ++found_count;
    }
    DrivePath out;
    out.below_root = std::move(below);
    out.host_path = std::move(host);
    // For SUB\NEW with only SUB there, 1 + 1 >= 2 holds; for A\B\C with only A there, 1 + 1 < 3,
    // so the parent is missing.
    out.parent_exists = names.empty() || found_count + 1 >= names.size();
    out.kind = kind_on_host(out.host_path);
    return out;
}

std::string join_host_path(const std::string& dir, std::string_view name) {
    std::string out = dir;
    if (out.empty() || out.back() != '/') out += '/';
    out += name;
    return out;
}

std::string real_host_path(const std::string& path) {
    char resolved[PATH_MAX];
    return realpath(path.c_str(), resolved) != nullptr ? std::string(resolved) : std::string();
}

bool path_within(std::string_view inner, std::string_view outer) {
    if (!inner.starts_with(outer)) return false;
    // The root "/" already ends in the separator, so what follows it needs no further check.
    return inner.size() == outer.size() || outer == "/" || inner[outer.size()] == '/';
}

}  // namespace zarn::host
