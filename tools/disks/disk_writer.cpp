#include "tools/disks/disk_writer.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <vector>

#include "platform/files/posix_files.h"

namespace zarn {

namespace {

std::string join(const std::string& dir, std::string_view name) { return dir + "/" + std::string(name); }

std::string disk_path(const std::string& set, int disk) { return join(set, disk_directory_name(disk)); }

std::string system_error(const std::string& what) { return what + ": " + std::strerror(errno); }

// The names in `dir` but "." and ".."; false when it cannot be read.
bool list_directory(const std::string& dir, std::vector<std::string>& names) {
    DIR* stream = opendir(dir.c_str());
    if (stream == nullptr) return false;
    while (const dirent* entry = readdir(stream)) {
        const std::string_view name = entry->d_name;
        if (name != "." && name != "..") names.emplace_back(name);
    }
    closedir(stream);
    return true;
}

bool is_kind(const std::string& path, mode_t kind) {
    struct stat st {};
    return lstat(path.c_str(), &st) == 0 && (st.st_mode & S_IFMT) == kind;
}

// Nothing but disk1 .. disk4 directories, each with nothing but its own files.
bool is_disk_set(const std::string& dir, const std::vector<std::string>& names) {
    for (const std::string& name : names) {
        int disk = 0;
        for (int d = 1; d <= DISK_COUNT; ++d) {
            if (name == disk_directory_name(d)) disk = d;
        }
        const std::string path = join(dir, name);
        if (disk == 0 || !is_kind(path, S_IFDIR)) return false;
        std::vector<std::string> files;
        if (!list_directory(path, files)) return false;
        for (const std::string& file : files) {
            if (disk_of_file(file) != disk || !is_kind(join(path, file), S_IFREG)) return false;
        }
    }
    return true;
}

// Removes a disk set's files and directories, and nothing else: a file that
// does not belong keeps its directory in place.
void remove_disk_set(const std::string& set) {
    for (int disk = 1; disk <= DISK_COUNT; ++disk) {
        const std::string dir = disk_path(set, disk);
        for (const DiskFile& file : DISK_FILES) {
            if (file.disk == disk) unlink(join(dir, file.name).c_str());
        }
        rmdir(dir.c_str());
    }
    rmdir(set.c_str());
}

bool write_file(const std::string& path, const DiskFileContent& content, std::string& error) {
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
        error = system_error("cannot create " + path);
        return false;
    }
    bool ok = write_all(fd, content.bytes.data(), content.bytes.size());
    // The mode is set exactly, whatever the umask.
    if (ok && fchmod(fd, content.mode) != 0) ok = false;
    if (!ok) error = system_error("cannot write " + path);
    if (close(fd) != 0 && ok) {
        error = system_error("cannot write " + path);
        ok = false;
    }
    return ok;
}

// Every path of a disk set below `set`, files before their directories and
// `set` last: the order they can be removed in.
std::vector<std::string> disk_set_paths(const std::string& set) {
    std::vector<std::string> paths;
    for (const DiskFile& file : DISK_FILES) paths.push_back(join(disk_path(set, file.disk), file.name));
    for (int disk = 1; disk <= DISK_COUNT; ++disk) paths.push_back(disk_path(set, disk));
    paths.push_back(set);
    return paths;
}

bool write_into(const std::string& set, const DiskSetContents& contents, std::string& error,
                const DiskFileWritten& written) {
    for (int disk = 1; disk <= DISK_COUNT; ++disk) {
        if (mkdir(disk_path(set, disk).c_str(), 0755) != 0) {
            error = system_error("cannot create " + disk_path(set, disk));
            return false;
        }
    }
    for (size_t i = 0; i < DISK_FILES.size(); ++i) {
        const std::string path = join(disk_path(set, DISK_FILES[i].disk), DISK_FILES[i].name);
        if (!write_file(path, contents[i], error)) return false;
        if (written) written(path);
    }
    return true;
}

std::string without_trailing_slashes(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

}  // namespace

OutputDirKind inspect_output_dir(const std::string& outdir) {
    const std::string dir = without_trailing_slashes(outdir);
    struct stat st {};
    if (lstat(dir.c_str(), &st) != 0) return errno == ENOENT ? OutputDirKind::missing : OutputDirKind::other;
    if (!S_ISDIR(st.st_mode)) return OutputDirKind::other;
    std::vector<std::string> names;
    if (!list_directory(dir, names)) return OutputDirKind::other;
    if (names.empty()) return OutputDirKind::empty;
    return is_disk_set(dir, names) ? OutputDirKind::earlier_disk_set : OutputDirKind::other;
}

std::string output_dir_refusal(const std::string& outdir) {
    const std::string dir = without_trailing_slashes(outdir);
    struct stat st {};
    if (lstat(dir.c_str(), &st) != 0) {
        if (errno == ENOENT) return {};
        if (errno == ENOTDIR) {
            // Some directory on the way is not one: name the first.
            for (size_t slash = dir.find('/', 1); slash != std::string::npos; slash = dir.find('/', slash + 1)) {
                const std::string part = dir.substr(0, slash);
                if (stat(part.c_str(), &st) == 0 && !S_ISDIR(st.st_mode))
                    return "cannot create " + dir + ": " + part + " is not a directory";
            }
        }
        return system_error("cannot look at " + dir);
    }
    if (S_ISDIR(st.st_mode)) {
        std::vector<std::string> names;
        if (!list_directory(dir, names)) return system_error("cannot read " + dir);
    }
    if (inspect_output_dir(dir) == OutputDirKind::other)
        return dir + " exists and is neither empty nor an earlier disk set; it is left as it is";
    return {};
}

void clear_stale_staging(const std::string& outdir) {
    const std::string dir = without_trailing_slashes(outdir);
    const size_t slash = dir.rfind('/');
    const std::string parent = slash == std::string::npos ? "." : slash == 0 ? "/" : dir.substr(0, slash);
    const std::string prefix = (slash == std::string::npos ? dir : dir.substr(slash + 1)) + ".mkdisks-";
    std::vector<std::string> names;
    if (!list_directory(parent, names)) return;
    for (const std::string& name : names) {
        // mkdtemp's six letters and digits after the prefix.
        if (!name.starts_with(prefix) || name.size() != prefix.size() + 6) continue;
        const std::string_view tail = std::string_view(name).substr(prefix.size());
        if (tail.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789") !=
            std::string_view::npos)
            continue;
        const std::string staging = parent == "/" ? "/" + name : join(parent, name);
        std::vector<std::string> inside;
        if (!is_kind(staging, S_IFDIR) || !list_directory(staging, inside) || !is_disk_set(staging, inside)) continue;
        remove_disk_set(staging);
    }
}

bool write_disk_set(const std::string& outdir, const DiskSetContents& contents, std::string& error,
                    const DiskFileWritten& written) {
    const std::string dir = without_trailing_slashes(outdir);
    const OutputDirKind kind = inspect_output_dir(dir);
    if (kind == OutputDirKind::other) {
        error = output_dir_refusal(dir);
        if (error.empty()) error = dir + " cannot take a disk set";
        return false;
    }
    // Beside OUTDIR, so that the final rename stays on one file system.
    std::string temporary_name = dir + ".mkdisks-XXXXXX";
    {
        const SignalsHeld held;
        if (mkdtemp(temporary_name.data()) == nullptr) {
            error = system_error("cannot create a directory beside " + dir);
            return false;
        }
        remove_on_signal(disk_set_paths(temporary_name));
    }
    const std::string temporary = temporary_name;
    // Removes the temporary set and stops watching for signals.
    const auto drop_temporary = [&] {
        remove_disk_set(temporary);
        keep_on_signal();
    };
    if (chmod(temporary.c_str(), 0755) != 0 || !write_into(temporary, contents, error, written)) {
        if (error.empty()) error = system_error("cannot set up " + temporary);
        drop_temporary();
        return false;
    }
    if (kind != OutputDirKind::earlier_disk_set) {
        // A missing OUTDIR is made by the rename; an empty one is replaced.
        const SignalsHeld held;
        if (rename(temporary.c_str(), dir.c_str()) != 0) {
            error = system_error("cannot rename " + temporary + " to " + dir);
            drop_temporary();
            return false;
        }
        keep_on_signal();
        return true;
    }
    // Swap the two sets in one step, then remove the earlier one, which now
    // has the temporary name (and is removed on a signal just the same).
    if (renameat2(AT_FDCWD, temporary.c_str(), AT_FDCWD, dir.c_str(), RENAME_EXCHANGE) != 0) {
        error = system_error("cannot replace " + dir);
        drop_temporary();
        return false;
    }
    drop_temporary();
    return true;
}

}  // namespace zarn
