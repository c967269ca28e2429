/*
 * Builds a set of files in a temporary folder beside its destination and swaps the finished folder
 * in with one rename. A writer calls begin_staging, then write_staged_file for the files, then
 * finish_staging, or drop_staging to give up; the Staging value carries the folder and its removal
 * list between these calls. The same list is registered with the host's signal handling, so a
 * signal and an ordinary failure clean up the same paths. Before that, inspect_set_dir classifies
 * the destination and clear_stale_staging removes leftover folders, both judging a directory by
 * comparing its contents with a SetShape.
 */
#include "tools/disks/staged_set.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/files/posix_files.h"
#include "platform/files/whole_file.h"

namespace zarn {

namespace {

constexpr std::string_view STAGING_MARK = ".mkdisks-";
// What mkdtemp puts in place of its six X's.
constexpr std::string_view TEMPLATE_CHARS = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
constexpr std::size_t TEMPLATE_LENGTH = 6;

// The root is a special case so that the result is "/name" and not "//name".
std::string join(const std::string& dir, std::string_view name) {
    return dir == "/" ? "/" + std::string(name) : dir + "/" + std::string(name);
}

// Uses lstat, so a symbolic link counts as a link and never as the directory or file it points to.
bool is_kind(const std::string& path, mode_t kind) {
    struct stat st {};
    return lstat(path.c_str(), &st) == 0 && (st.st_mode & S_IFMT) == kind;
}

const SetEntry* find_entry(const SetShape& shape, std::string_view relative) {
    for (const SetEntry& entry : shape.entries) {
        if (entry.path == relative) return &entry;
    }
    return nullptr;
}

// `dir`, which is `prefix` in the set, holds nothing but the shape's entries.
bool holds_entries(const std::string& dir, const std::string& prefix, const SetShape& shape) {
    const HostResult<std::vector<std::string>> names = host::list_directory(dir);
    if (!names.ok()) return false;
    for (const std::string& name : names.value) {
        const std::string path = join(dir, name);
        const std::string relative = prefix + name;
        const SetEntry* entry = find_entry(shape, relative);
        if (entry == nullptr) return false;
        if (entry->directory) {
            // The recursion extends the prefix, so "_.QX1" inside "disk1" is looked up as
            // "disk1/_.QX1". Since links fail the kind test, the walk does not leave the directory
            // through one.
            if (!is_kind(path, S_IFDIR) || !holds_entries(path, relative + "/", shape)) return false;
        } else if (!is_kind(path, S_IFREG) ||
                   (shape.may_be_written_here != nullptr && !shape.may_be_written_here(path))) {
            return false;
        }
    }
    // Entries of the shape that are absent do not matter: a subset passes, and so does an empty
    // directory.
    return true;
}

// The folder's parent directory and the start of its name.
struct StagingPlace {
    std::string parent;
    std::string prefix;  // "OUTDIR.mkdisks-"
};

// Splits the destination the way begin_staging builds its folder name: "/srv/out/" gives "/srv"
// and "out.mkdisks-", "/out" gives "/", and a bare "out" gives ".".
StagingPlace staging_place(const std::string& outdir) {
    const std::string dir = without_trailing_slashes(outdir);
    const std::size_t slash = dir.rfind('/');
    if (slash == std::string::npos) return {".", dir + std::string(STAGING_MARK)};
    return {slash == 0 ? "/" : dir.substr(0, slash), dir.substr(slash + 1) + std::string(STAGING_MARK)};
}

// With the prefix "out.mkdisks-" (12 characters) a name must have exactly 18, the last six being
// letters or digits, as in "out.mkdisks-aB3xYz".
bool is_staging_name(std::string_view name, std::string_view prefix) {
    return name.size() == prefix.size() + TEMPLATE_LENGTH && name.starts_with(prefix) &&
           name.substr(prefix.size()).find_first_not_of(TEMPLATE_CHARS) == std::string_view::npos;
}

// The shape's paths in `folder` in an order they can be removed in (what a
// directory holds before it), then `folder` itself.
std::vector<std::string> removal_order(const std::string& folder, const SetShape& shape) {
    std::vector<std::string> paths;
    // The shape lists a directory before its contents, so walking it backwards yields
    // "disk1/_.QX1" before "disk1"; a directory can only be removed once it is empty.
    for (auto entry = shape.entries.rbegin(); entry != shape.entries.rend(); ++entry)
        paths.push_back(join(folder, entry->path));
    paths.push_back(folder);
    return paths;
}

}  // namespace

std::string without_trailing_slashes(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

std::string system_error(const std::string& what) { return what + ": " + std::strerror(errno); }

bool holds_part_of_set(const std::string& dir, const SetShape& shape) { return holds_entries(dir, "", shape); }

OutputDirKind inspect_set_dir(const std::string& outdir, const SetShape& earlier) {
    const std::string dir = without_trailing_slashes(outdir);
    struct stat st {};
    // The trailing slashes had to go first, because lstat on "link/" would follow the link. A
    // link, even a dangling one, is therefore classed as other, and only ENOENT means missing.
    if (lstat(dir.c_str(), &st) != 0) return errno == ENOENT ? OutputDirKind::missing : OutputDirKind::other;
    if (!S_ISDIR(st.st_mode)) return OutputDirKind::other;
    const HostResult<std::vector<std::string>> names = host::list_directory(dir);
    if (!names.ok()) return OutputDirKind::other;
    if (names.value.empty()) return OutputDirKind::empty;
    return holds_part_of_set(dir, earlier) ? OutputDirKind::earlier_disk_set : OutputDirKind::other;
}

StagingBegun begin_staging(const std::string& outdir, const SetShape& shape) {
    const std::string dir = without_trailing_slashes(outdir);
    std::string name = dir + std::string(STAGING_MARK) + std::string(TEMPLATE_LENGTH, 'X');
    Staging staging;
    {
        // No signal between making the folder and having it removed by one.
        const host::SignalsHeld held;
        // mkdtemp overwrites the X's in name itself, so the real folder name is known only after
        // this call.
        if (mkdtemp(name.data()) == nullptr) return Failure{system_error("cannot create a directory beside " + dir)};
        staging.folder = name;
        staging.paths = removal_order(name, shape);
        if (!host::remove_on_signal(staging.paths)) {
            // Nothing has been put in the folder yet, so a plain rmdir is enough.
            rmdir(name.c_str());
            return Failure{"cannot watch for signals while writing " + name};
        }
    }
    // mkdtemp creates the folder with mode 0700, and this folder later becomes OUTDIR itself.
    if (chmod(staging.folder.c_str(), 0755) != 0) {
        // The message is built before drop_staging, whose own system calls could change errno.
        std::string error = system_error("cannot set up " + staging.folder);
        drop_staging(staging);
        return Failure{std::move(error)};
    }
    for (const SetEntry& entry : shape.entries) {
        if (!entry.directory) continue;
        const std::string path = staged_path(staging, entry.path);
        if (mkdir(path.c_str(), 0755) != 0) {
            std::string error = system_error("cannot create " + path);
            drop_staging(staging);
            return Failure{std::move(error)};
        }
    }
    return staging;
}

std::string staged_path(const Staging& staging, std::string_view relative) { return join(staging.folder, relative); }

SetOutcome write_staged_file(const Staging& staging, std::string_view relative, std::span<const uint8_t> bytes,
                             mode_t mode) {
    const std::string path = staged_path(staging, relative);
    // Each file of the set is written once: never over one already there.
    struct stat st {};
    if (lstat(path.c_str(), &st) == 0) {
        // Set by hand because lstat succeeded, and system_error takes its text from errno.
        errno = EEXIST;
        return Failure{system_error("cannot create " + path)};
    }
    const int error = host::write_whole_file(path, bytes, ".mkdisks-", mode);
    if (error == 0) return {};
    errno = error;
    return Failure{system_error("cannot write " + path)};
}

void drop_staging(const Staging& staging) {
    // Removal comes before the signal watch ends, so a signal arriving in between still finds the
    // paths registered.
    host::remove_paths(staging.paths);
    host::keep_on_signal();
}

SetOutcome finish_staging(const Staging& staging, const std::string& outdir, bool replaces_earlier) {
    const std::string dir = without_trailing_slashes(outdir);
    if (!replaces_earlier) {
        // A missing OUTDIR is made by the rename; an empty one is replaced.
        // Held, so that no signal removes the paths the rename has just
        // given up, nor comes between the rename and forgetting them.
        const host::SignalsHeld held;
        // rename replaces a directory only if it is empty, so should OUTDIR have gained files
        // since it was inspected, this fails and they stay.
        if (rename(staging.folder.c_str(), dir.c_str()) != 0) {
            SetOutcome failed = Failure{system_error("cannot rename " + staging.folder + " to " + dir)};
            drop_staging(staging);
            return failed;
        }
        host::keep_on_signal();
        return {};
    }
    // The two sets change places in one step; the earlier one then has the
    // folder's name and is removed as the folder is, on a signal too.
    if (renameat2(AT_FDCWD, staging.folder.c_str(), AT_FDCWD, dir.c_str(), RENAME_EXCHANGE) != 0) {
        SetOutcome failed = Failure{system_error("cannot replace " + dir)};
        drop_staging(staging);
        return failed;
    }
    drop_staging(staging);
    return {};
}

void clear_stale_staging(const std::string& outdir, std::span<const SetShape* const> shapes) {
    const StagingPlace place = staging_place(outdir);
    const HostResult<std::vector<std::string>> names = host::list_directory(place.parent);
    // Clearing is best effort: an unreadable parent directory is passed over without an error.
    if (!names.ok()) return;
    for (const std::string& name : names.value) {
        if (!is_staging_name(name, place.prefix)) continue;
        const std::string folder = join(place.parent, name);
        if (!is_kind(folder, S_IFDIR)) continue;
        for (const SetShape* shape : shapes) {
            if (!holds_part_of_set(folder, *shape)) continue;
            host::remove_paths(removal_order(folder, *shape));
            // The folder has been dealt with under the first shape that matches; an empty one
            // would match the others as well.
            break;
        }
    }
}

}  // namespace zarn
