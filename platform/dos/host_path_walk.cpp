#include "platform/dos/host_path_walk.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <vector>

#include "platform/files/beneath.h"
#include "platform/files/posix_files.h"

namespace zarn::host {

namespace {

// The entry of the directory open on `dir` that is `name` ignoring case:
// the exact name when it exists, else the first match in byte order; ""
// when none.
std::string match_entry(int dir, const std::string& name) {
    struct stat st {};
    if (fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) return name;
    const HostResult<std::vector<std::string>> entries = list_directory_at(dir);
    if (!entries.ok()) return {};
    std::string best;
    for (const std::string& candidate : entries.value)
        if (same_name_ignoring_case(candidate, name) && (best.empty() || candidate < best)) best = candidate;
    return best;
}

NodeKind kind_of(mode_t mode) {
    if (S_ISREG(mode)) return NodeKind::file;
    if (S_ISDIR(mode)) return NodeKind::directory;
    return NodeKind::other;
}

// What entry `name` of the directory open on `dir` is, `path` being the same
// entry below the root; nothing when it is a link that leads out of the
// root or nowhere.
std::optional<NodeKind> node_kind(int root, int dir, const std::string& name, const std::string& path) {
    struct stat st {};
    if (fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return NodeKind::missing;
    if (!S_ISLNK(st.st_mode)) return kind_of(st.st_mode);
    if (stat_beneath(root, path, st) != 0) return std::nullopt;
    return kind_of(st.st_mode);
}

}  // namespace

DrivePath walk_on_host(int root, const DosPathNames& parsed) {
    const std::vector<std::string>& names = parsed.names;
    std::string path;  // below the root, "/" between names
    std::string below;
    size_t directories_found = 0;
    bool searching = true;  // every name so far was found as a directory
    NodeKind kind = NodeKind::directory;
    for (const std::string& given : names) {
        std::string name = given;
        kind = NodeKind::missing;
        if (searching) {
            // O_PATH: a directory this user may enter but not list still
            // finds a name given exactly.
            const HostResult<int> here = open_beneath(root, path, O_PATH | O_DIRECTORY);
            if (!here.ok() && (here.error == EXDEV || here.error == ELOOP))
                return path_failure<DrivePath>(PathStatus::outside_mount);
            std::string match = here.ok() ? match_entry(here.value, given) : std::string();
            if (!match.empty()) {
                name = std::move(match);
                const std::string inner = path.empty() ? name : path + "/" + name;
                const std::optional<NodeKind> found = node_kind(root, here.value, name, inner);
                if (!found) {
                    close(here.value);
                    return path_failure<DrivePath>(PathStatus::outside_mount);
                }
                kind = *found;
            }
            if (here.ok()) close(here.value);
            if (kind == NodeKind::directory) ++directories_found;
            else searching = false;
        }
        if (!path.empty()) path += '/';
        path += name;
        if (!below.empty()) below += '\\';
        below += name;
    }
    DrivePath out;
    out.below_root = std::move(below);
    out.parent_exists = names.empty() || directories_found + 1 >= names.size();
    out.kind = kind;
    return out;
}

std::string host_path_below(std::string_view below_root) {
    std::string out(below_root);
    for (char& c : out)
        if (c == '\\') c = '/';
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
