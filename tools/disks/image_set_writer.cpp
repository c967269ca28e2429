#include "tools/disks/image_set_writer.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/files/posix_files.h"
#include "tools/disks/fat_image_writer.h"

namespace zarn {

namespace {

std::string join(const std::string& dir, std::string_view name) { return dir + "/" + std::string(name); }

std::string system_error(const std::string& what) { return what + ": " + std::strerror(errno); }

std::string without_trailing_slashes(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

int disk_of_image(std::string_view name) {
    for (int disk = 1; disk <= DISK_COUNT; ++disk) {
        if (name == disk_image_name(disk)) return disk;
    }
    return 0;
}

// A regular file of a floppy's size whose boot sector names mkdisks as its maker.
bool is_own_image(const std::string& path) {
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || static_cast<uint64_t>(st.st_size) != FLOPPY_IMAGE_BYTES)
        return false;
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    std::array<char, 11> head{};
    const bool read_all = pread(fd, head.data(), head.size(), 0) == static_cast<ssize_t>(head.size());
    close(fd);
    return read_all && std::string_view(head.data() + 3, 8) == FLOPPY_OEM_NAME;
}

// Removes an image set's files and its directory, and nothing else.
void remove_image_set(const std::string& set) {
    for (int disk = 1; disk <= DISK_COUNT; ++disk) unlink(join(set, disk_image_name(disk)).c_str());
    rmdir(set.c_str());
}

bool write_image(const std::string& path, const std::vector<uint8_t>& bytes, std::string& error) {
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
        error = system_error("cannot create " + path);
        return false;
    }
    bool ok = write_all(fd, bytes.data(), bytes.size()) && fchmod(fd, 0644) == 0;
    if (!ok) error = system_error("cannot write " + path);
    if (close(fd) != 0 && ok) {
        error = system_error("cannot write " + path);
        ok = false;
    }
    return ok;
}

bool write_into(const std::string& set, const DiskSetContents& contents, std::string& error) {
    for (int disk = 1; disk <= DISK_COUNT; ++disk) {
        std::vector<std::string> names;
        std::vector<FloppyFile> files;
        names.reserve(DISK_FILES.size());
        for (size_t i = 0; i < DISK_FILES.size(); ++i) {
            if (DISK_FILES[i].disk != disk) continue;
            names.push_back(floppy_name(DISK_FILES[i].name));
            files.push_back({names.back(), contents[i].bytes});
        }
        const FloppyImage image = make_floppy_image(files, "ZARN DISK " + std::to_string(disk));
        const std::string path = join(set, disk_image_name(disk));
        if (!image.error.empty()) {
            error = "cannot make " + path + ": " + image.error;
            return false;
        }
        if (!write_image(path, image.bytes, error)) return false;
    }
    return true;
}

}  // namespace

OutputDirKind inspect_image_output_dir(const std::string& outdir) {
    const std::string dir = without_trailing_slashes(outdir);
    struct stat st {};
    if (lstat(dir.c_str(), &st) != 0) return errno == ENOENT ? OutputDirKind::missing : OutputDirKind::other;
    if (!S_ISDIR(st.st_mode)) return OutputDirKind::other;
    DIR* stream = opendir(dir.c_str());
    if (stream == nullptr) return OutputDirKind::other;
    bool empty = true;
    bool own = true;
    while (const dirent* entry = readdir(stream)) {
        const std::string_view name = entry->d_name;
        if (name == "." || name == "..") continue;
        empty = false;
        if (disk_of_image(name) == 0 || !is_own_image(join(dir, name))) own = false;
    }
    closedir(stream);
    if (empty) return OutputDirKind::empty;
    return own ? OutputDirKind::earlier_disk_set : OutputDirKind::other;
}

std::string image_dir_refusal(const std::string& outdir) {
    return outdir + " exists and is neither empty nor an earlier set of disk images; it is left as it is";
}

bool write_image_set(const std::string& outdir, const DiskSetContents& contents, std::string& error) {
    const std::string dir = without_trailing_slashes(outdir);
    const OutputDirKind kind = inspect_image_output_dir(dir);
    if (kind == OutputDirKind::other) {
        error = image_dir_refusal(dir);
        return false;
    }
    // Beside OUTDIR, so that the final rename stays on one file system.
    std::string temporary_name = dir + ".mkdisks-XXXXXX";
    if (mkdtemp(temporary_name.data()) == nullptr) {
        error = system_error("cannot create a directory beside " + dir);
        return false;
    }
    const std::string temporary = temporary_name;
    if (chmod(temporary.c_str(), 0755) != 0 || !write_into(temporary, contents, error)) {
        if (error.empty()) error = system_error("cannot set up " + temporary);
        remove_image_set(temporary);
        return false;
    }
    if (kind != OutputDirKind::earlier_disk_set) {
        // A missing OUTDIR is made by the rename; an empty one is replaced.
        if (rename(temporary.c_str(), dir.c_str()) != 0) {
            error = system_error("cannot rename " + temporary + " to " + dir);
            remove_image_set(temporary);
            return false;
        }
        return true;
    }
    // Swap the two sets in one step, then remove the earlier one, which now
    // has the temporary name.
    if (renameat2(AT_FDCWD, temporary.c_str(), AT_FDCWD, dir.c_str(), RENAME_EXCHANGE) != 0) {
        error = system_error("cannot replace " + dir);
        remove_image_set(temporary);
        return false;
    }
    remove_image_set(temporary);
    return true;
}

}  // namespace zarn
