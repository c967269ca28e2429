#include "platform/dos/host_path_walk.h"

#include <dirent.h>
#include <sys/stat.h>

#include <climits>
#include <cstdlib>
#include <vector>

#include "platform/files/posix_files.h"

namespace zarn::host {

namespace {

// The entry of host directory `dir` that is `name` ignoring case: the exact
// name when it exists, else the first match in byte order; "" when none.
std::string match_entry(const std::string& dir, const std::string& name) {
    struct stat st {};
    if (lstat(join_host_path(dir, name).c_str(), &st) == 0) return name;
    DIR* stream = opendir(dir.c_str());
    if (stream == nullptr) return {};
    std::string best;
    while (const dirent* entry = readdir(stream)) {
        const std::string_view candidate = entry->d_name;
        if (candidate == "." || candidate == "..") continue;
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

ResolvedPath refused(PathStatus status) {
    ResolvedPath out;
    out.status = status;
    return out;
}

}  // namespace

ResolvedPath walk_on_host(const std::string& root, const DosPathNames& parsed) {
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
            if (root_real.empty()) root_real = real_path(root);
            const std::string target = real_path(host);
            if (root_real.empty() || target.empty() || !path_within(target, root_real))
                return refused(PathStatus::outside_mount);
        }
        if (is_directory(host)) ++found_count;
    }
    ResolvedPath out;
    out.below_root = std::move(below);
    out.host_path = std::move(host);
    out.parent_exists = names.empty() || found_count + 1 >= names.size();
    return out;
}

std::string join_host_path(const std::string& dir, std::string_view name) {
    std::string out = dir;
    if (out.empty() || out.back() != '/') out += '/';
    out += name;
    return out;
}

bool path_within(std::string_view inner, std::string_view outer) {
    if (!inner.starts_with(outer)) return false;
    return inner.size() == outer.size() || outer == "/" || inner[outer.size()] == '/';
}

}  // namespace zarn::host
