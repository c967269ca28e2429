/*
 * Puts host directories, FAT images and archives behind one set of file operations. A lookup opens
 * the disk, has it resolve the names, and stores the disk object in the DrivePath, so later
 * operations go back to the object that did the resolving. Directories accept writes, images
 * refuse them. Failures travel as errno values, which dos_error_of maps to DOS codes. A DrivePath
 * is a snapshot: the host can change before it is used, so opening for writing examines the opened
 * file again.
 */
#include "platform/dos/drive_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstdlib>

#include "platform/dos/archive_files.h"
#include "platform/dos/disk_archive.h"
#include "platform/dos/host_path_walk.h"
#include "platform/files/posix_files.h"

namespace zarn::host {

namespace {

std::string join_names(std::span<const std::string> names) {
    std::string out;
    for (const std::string& name : names) {
        if (!out.empty()) out += '\\';
        out += name;
    }
    return out;
}

// ---- host directories ----

class HostFile final : public DriveFile {
public:
    // Takes over the descriptor and closes it on destruction; copying is deleted because two
    // owners would close the same number twice.
    HostFile(int fd, unsigned mode) : fd_(fd), mode_(mode) {}
    ~HostFile() override { close(fd_); }
    HostFile(const HostFile&) = delete;
    HostFile& operator=(const HostFile&) = delete;

    long read(std::span<uint8_t> out) override {
        while (true) {
            const ssize_t got = ::read(fd_, out.data(), out.size());
            // A signal that arrives before any data is read is no failure, so the read is tried
            // again. A short count is passed on as it is, and 0 means the end of the file.
            if (got >= 0 || errno != EINTR) return static_cast<long>(got);
        }
    }
    unsigned mode() const override { return mode_; }
    int descriptor() const override { return fd_; }

private:
    int fd_;
    unsigned mode_;
};

// Owns its descriptor. The destructor drops the result of closing, so a caller that must know
// whether the data was accepted has to call close() itself.
class HostWriter final : public DriveWriter {
public:
    explicit HostWriter(int fd) : fd_(fd) {}
    ~HostWriter() override { close(); }
    HostWriter(const HostWriter&) = delete;
    HostWriter& operator=(const HostWriter&) = delete;

    bool write(std::span<const uint8_t> data) override {
        // Cleared first so that a failure that sets no errno can be told apart and reported as
        // EIO; a caller that records errno then never stores 0 for a failed write.
        errno = 0;
        if (write_all(fd_, data.data(), data.size())) return true;
        if (errno == 0) errno = EIO;
        return false;
    }
    // The mask keeps only the permission bits; set-user-ID, set-group-ID and sticky are dropped.
    int set_mode(unsigned mode) override { return fchmod(fd_, mode & 0777) == 0 ? 0 : errno; }
    int close() override {
        if (fd_ < 0) return 0;
        const int result = ::close(fd_) == 0 ? 0 : errno;
        // Forgotten even when closing failed: the number may already belong to another file, and
        // the destructor calls close() again.
        fd_ = -1;
        return result;
    }
    int descriptor() const override { return fd_; }

private:
    int fd_;
};

// The errno for a write on what a lookup found that is no regular file.
int not_a_file_error(const DrivePath& path) { return path.kind == NodeKind::directory ? EISDIR : EACCES; }

// Works on a host directory by path. Each operation that changes something first checks that the
// lookup succeeded and that the path lies below this root, then relies on the system call for
// whatever changed since.
class DirectoryFiles final : public DriveFiles {
public:
    explicit DirectoryFiles(std::string root) : root_(std::move(root)) {}

    bool writable() const override { return true; }

    DrivePath look_up(const DosPathNames& parsed) const override { return walk_on_host(root_, parsed); }

    std::unique_ptr<DriveFile> open(const DrivePath& file) const override {
        // A FIFO or device that took the file's place is no file (ENOENT).
        unsigned mode = 0;
        const int fd = open_regular_for_reading(file.host_path.c_str(), &mode);
        if (fd < 0) return nullptr;
        return std::make_unique<HostFile>(fd, mode);
    }

    DriveListing list(const DrivePath& directory) const override {
        std::optional<std::vector<std::string>> names = list_directory(directory.host_path);
        if (!names) return std::nullopt;
        std::vector<DriveEntry> out;
        for (std::string& name : *names) {
            struct stat st {};
            // stat follows links, so a link to a directory is listed as a directory. An entry that
            // has vanished or a link that leads nowhere is left out without failing the listing.
            if (stat(join_host_path(directory.host_path, name).c_str(), &st) != 0) continue;
            const uint64_t size = S_ISREG(st.st_mode) ? static_cast<uint64_t>(st.st_size) : 0;
            // The name is moved only here, after the path for stat has been built from it.
            out.push_back({std::move(name), S_ISDIR(st.st_mode), size});
        }
        return out;
    }

    std::optional<disk_free_info> free_space(const FreeSpaceQuery& query) const override {
        HostSpace space;
        if (!query(root_, space)) return std::nullopt;
        return dos_disk_free(space);
    }

    std::unique_ptr<DriveWriter> open_for_writing(const DrivePath& file, WriteMode mode) const override {
        if (const int error = check_on_disk(file); error != 0) {
            errno = error;
            return nullptr;
        }
        // A missing name is fine, since the open creates it; anything else that is no regular file
        // is refused before the open can touch it.
        if (file.kind != NodeKind::missing && file.kind != NodeKind::file) {
            errno = not_a_file_error(file);
            return nullptr;
        }
        int flags = O_WRONLY | O_CREAT | O_CLOEXEC | O_NONBLOCK;
        // replace empties the file as soon as it is opened, append puts each write at the current
        // end, and create_new fails with EEXIST if the name is taken, even by a link that leads
        // nowhere.
        switch (mode) {
            case WriteMode::replace: flags |= O_TRUNC; break;
            case WriteMode::append: flags |= O_APPEND; break;
            case WriteMode::create_new: flags |= O_EXCL; break;
        }
        // A FIFO or device that took the file's place since the lookup is
        // not written: not blocking on it, and closed again.
        const int fd = ::open(file.host_path.c_str(), flags, 0666);
        if (fd < 0) return nullptr;
        struct stat st {};
        int error = 0;
        // The descriptor is examined rather than the path, so the answer is about the file that
        // was really opened. The last step turns O_NONBLOCK off again; F_SETFL replaces the status
        // flags, so O_APPEND has to be passed once more or appending would be lost.
        if (fstat(fd, &st) != 0) error = errno;
        else if (!S_ISREG(st.st_mode)) error = EACCES;
        else if (fcntl(fd, F_SETFL, flags & O_APPEND) != 0) error = errno;
        if (error != 0) {
            ::close(fd);
            // Set after closing, which may change errno itself.
            errno = error;
            return nullptr;
        }
        return std::make_unique<HostWriter>(fd);
    }

    int make_directory(const DrivePath& directory) const override {
        if (const int error = check_on_disk(directory); error != 0) return error;
        // The kind is not tested first: mkdir reports EEXIST for a taken name. The umask reduces
        // the 0777.
        return mkdir(directory.host_path.c_str(), 0777) == 0 ? 0 : errno;
    }

    int remove_directory(const DrivePath& directory) const override {
        if (const int error = check_on_disk(directory); error != 0) return error;
        if (directory.kind != NodeKind::directory) return directory.kind == NodeKind::missing ? ENOENT : ENOTDIR;
        if (directory.below_root.empty()) return EBUSY;  // the root stays
        return rmdir(directory.host_path.c_str()) == 0 ? 0 : errno;
    }

    int delete_file(const DrivePath& file) const override {
        if (const int error = check_on_disk(file); error != 0) return error;
        if (file.kind == NodeKind::missing) return ENOENT;
        struct stat st {};
        // lstat looks at a link itself, so a link to a directory passes the test below and is
        // unlinked without touching its target.
        if (lstat(file.host_path.c_str(), &st) != 0) return errno;
        if (S_ISDIR(st.st_mode)) return EISDIR;
        return unlink(file.host_path.c_str()) == 0 ? 0 : errno;
    }

    int rename(const DrivePath& from, const DrivePath& to) const override {
        if (const int error = check_on_disk(from); error != 0) return error;
        // For the target, EACCES means that it is not below this root, so it is reported as a move
        // across disks.
        if (const int error = check_on_disk(to); error != 0) return error == EACCES ? EXDEV : error;
        if (from.kind == NodeKind::missing) return ENOENT;
        if (from.kind != NodeKind::file) return not_a_file_error(from);
        if (to.kind != NodeKind::missing && to.kind != NodeKind::file) return not_a_file_error(to);
        // An existing file at the target is replaced in one step; a directory there was refused
        // above.
        return ::rename(from.host_path.c_str(), to.host_path.c_str()) == 0 ? 0 : errno;
    }

private:
    // What a lookup found is a path below this disk's root.
    int check_on_disk(const DrivePath& path) const {
        if (path.status != PathStatus::ok) return ENOENT;
        if (path.host_path.empty() || !path_within(path.host_path, root_)) return EACCES;
        return 0;
    }

    std::string root_;
};

// ---- FAT images ----

class ImageFiles;

// Reads one file of an image at its own offset, so several open files can share a volume. The
// volume is held by reference and must belong to the object `owner` keeps alive, or the reference
// would dangle.
class ImageFile final : public DriveFile {
public:
    ImageFile(std::shared_ptr<const DriveFiles> owner, const FatVolume& volume, const FatEntry& entry)
        : owner_(std::move(owner)), volume_(volume), entry_(entry) {}

    long read(std::span<uint8_t> out) override {
        const FatRead got = volume_.read(entry_, offset_, out);
        // Any volume failure becomes EIO, and the offset stays where it was.
        if (got.status != FatStatus::ok) {
            errno = EIO;
            return -1;
        }
        offset_ += got.count;
        return static_cast<long>(got.count);
    }
    unsigned mode() const override { return entry_.is_read_only() ? 0444 : 0644; }

private:
    std::shared_ptr<const DriveFiles> owner_;  // keeps the volume open
    const FatVolume& volume_;
    FatEntry entry_;
    uint64_t offset_ = 0;
};

// Serves a FAT volume read-only. The volume lives in this object, and the files it opens point
// into it.
class ImageFiles final : public ReadOnlyFiles {
public:
    explicit ImageFiles(FatVolume volume) : volume_(std::move(volume)) {}

    DrivePath look_up(const DosPathNames& parsed) const override {
        // The directory reached so far: the callback looks each name up in it and then moves it to
        // what was found. With no names it stays the root.
        FatEntry at = FatVolume::root();
        DrivePath out = walk_disk_names(parsed.names, [&](const std::string& name) {
            const FatLookup found = volume_.find_in(at, name);
            switch (found.status) {
                case FatStatus::ok:
                    at = found.entry;
                    return LookupStep{found.entry.is_directory() ? StepKind::directory : StepKind::file,
                                      std::string(found.entry.name_view())};
                case FatStatus::not_found: return LookupStep{StepKind::missing, {}};
                case FatStatus::not_directory: return LookupStep{StepKind::not_directory, {}};
                default: return LookupStep{StepKind::damaged, {}};
            }
        });
        // After a miss `at` is still the last entry that was found, not the one asked for, so it
        // is not stored.
        if (out.kind != NodeKind::missing) out.entry = at;
        return out;
    }

    std::unique_ptr<DriveFile> open(const DrivePath& file) const override {
        if (file.kind != NodeKind::file) {
            errno = file.kind == NodeKind::directory ? EISDIR : ENOENT;
            return nullptr;
        }
        // The path's `files` becomes the owner, so it must be this object. look_up leaves that
        // field to its caller; look_up_on_drive fills it in.
        return std::make_unique<ImageFile>(file.files, volume_, file.entry);
    }

    DriveListing list(const DrivePath& directory) const override {
        if (directory.kind != NodeKind::directory) return std::nullopt;
        const FatListing listing = volume_.list(directory.entry);
        // A listing that ends in an error is dropped whole rather than returned in part.
        if (listing.status != FatStatus::ok) return std::nullopt;
        std::vector<DriveEntry> out;
        for (const FatEntry& e : listing.entries)
            out.push_back({std::string(e.name_view()), e.is_directory(), e.is_directory() ? 0 : e.size});
        return out;
    }

    // The volume's own geometry, and no free cluster: an image cannot be
    // written, so a program asking where it may write (the installer's drive
    // survey) must not be offered it, however much room the volume has.
    std::optional<disk_free_info> free_space(const FreeSpaceQuery&) const override {
        const FatGeometry& g = volume_.geometry();
        disk_free_info info{};
        // Clamped because the field has 16 bits: 70000 clusters are reported as 65535, where a
        // plain cast would give 4464.
        info.total_clusters = static_cast<uint16_t>(std::min<uint32_t>(g.cluster_count, 0xFFFF));
        info.free_clusters = 0;
        info.sectors_per_cluster = g.sectors_per_cluster;
        info.bytes_per_sector = g.bytes_per_sector;
        return info;
    }

private:
    FatVolume volume_;
};

}  // namespace

std::shared_ptr<const DriveFiles> image_drive_files(FatVolume volume) {
    return std::make_shared<ImageFiles>(std::move(volume));
}

// Records one step of a walk and returns false at the first name that is not there. A file is
// accepted even in the middle of a path; the lookup of the next name then fails.
bool NameWalk::take(LookupStep& found, size_t name_count) {
    switch (found.kind) {
        case StepKind::file: out.kind = NodeKind::file; break;
        case StepKind::directory: out.kind = NodeKind::directory; break;
        default:
            out.kind = NodeKind::missing;
            // For three names with two already found, 2 + 1 == 3, so only the last is missing and
            // its parent exists. A damaged directory or a file used as one never counts as an
            // existing parent.
            out.parent_exists = found.kind == StepKind::missing && spelled.size() + 1 == name_count;
            return false;
    }
    spelled.push_back(std::move(found.spelled));
    return true;
}

DrivePath NameWalk::finish(const std::vector<std::string>& names) {
    // Names the walk did not reach keep the spelling given: "games\new.txt" with only GAMES found
    // becomes "GAMES\new.txt".
    for (size_t i = spelled.size(); i < names.size(); ++i) spelled.push_back(names[i]);
    out.below_root = join_names(spelled);
    // Moves the result out, so a walk can be finished only once.
    return std::move(out);
}

bool DrivePath::writable() const { return files != nullptr && files->writable(); }

std::unique_ptr<DriveWriter> ReadOnlyFiles::open_for_writing(const DrivePath&, WriteMode) const {
    errno = refused();
    return nullptr;
}

// ENOENT depends on the lookup: a missing last name is a missing file, a missing name before it a
// missing path. Errors without a case, such as EEXIST, EISDIR or EIO, become access denied.
int16_t dos_error_of(int error, bool parent_exists) {
    switch (error) {
        case EROFS: return DOS_WRITE_PROTECT;
        case ENOENT: return parent_exists ? DOS_FILE_NOT_FOUND : DOS_PATH_NOT_FOUND;
        case ENOTDIR:
        case ENAMETOOLONG: return DOS_PATH_NOT_FOUND;
        case EMFILE:
        case ENFILE: return DOS_TOO_MANY_OPEN_FILES;
        default: return DOS_ACCESS_DENIED;
    }
}

// Needs a host descriptor on one side and a host path on the other, so a file or path without one
// never matches.
bool same_drive_file(const DriveFile& open, const DrivePath& path) {
    return open.descriptor() >= 0 && !path.host_path.empty() && path.kind != NodeKind::missing &&
           same_file(open.descriptor(), path.host_path);
}

namespace {

// The names of `path` below the root, outermost first.
std::vector<std::string> names_below_root(const std::string& below_root) {
    std::vector<std::string> names;
    // An empty string must give no names, not one empty name.
    for (size_t start = 0; !below_root.empty();) {
        const size_t end = below_root.find('\\', start);
        // At the last name `end` is npos and the length is huge; substr cuts it at the end of the
        // string.
        names.push_back(below_root.substr(start, end - start));
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return names;
}

// Writes a file whole by way of a temporary in the same directory. check_final must pass before
// create_temporary, which relies on the target having a disk and at least one name; the last two
// methods need the temporary it made.
class DrivePlace final : public WholeFilePlace {
public:
    explicit DrivePlace(DrivePath target) : target_(std::move(target)) {}

    int check_final() const override {
        if (target_.status != PathStatus::ok || target_.files == nullptr) return ENOENT;
        if (!target_.writable()) return EROFS;
        if (target_.below_root.empty()) return EISDIR;  // the root has nothing beside it
        if (target_.kind == NodeKind::directory) return EISDIR;
        return target_.kind == NodeKind::other ? EACCES : 0;
    }

    int create_temporary(std::string_view name, int& fd, std::string& host_path) override {
        DosPathNames names;
        names.drive = target_.drive;
        names.names = names_below_root(target_.below_root);
        // Only the last name changes, so the temporary lands beside the target and the rename
        // stays within one directory.
        names.names.back() = std::string(name);
        temporary_ = target_.files->look_up(names);
        temporary_.drive = target_.drive;
        temporary_.files = target_.files;
        if (temporary_.status != PathStatus::ok) return EACCES;
        // create_new keeps an existing file of that name from being overwritten.
        const std::unique_ptr<DriveWriter> out = target_.files->open_for_writing(temporary_, WriteMode::create_new);
        if (out == nullptr) return errno;
        // The lookup ran before the file existed and said missing; left so, both rename and
        // delete_file would answer ENOENT.
        temporary_.kind = NodeKind::file;
        // The writer closes its own descriptor; the whole file keeps a copy.
        fd = out->descriptor() < 0 ? -1 : fcntl(out->descriptor(), F_DUPFD_CLOEXEC, 0);
        if (fd < 0) {
            // errno is read before the deletion below can change it.
            const int error = out->descriptor() < 0 ? EROFS : errno;
            target_.files->delete_file(temporary_);
            return error;
        }
        host_path = temporary_.host_path;
        return 0;
    }

    int put_in_place() override { return target_.files->rename(temporary_, target_); }

    void remove_temporary() override { target_.files->delete_file(temporary_); }

private:
    DrivePath target_;
    DrivePath temporary_;
};

}  // namespace

std::unique_ptr<WholeFilePlace> drive_place(const DrivePath& target) { return std::make_unique<DrivePlace>(target); }

// The writer takes over `fd` and closes it.
std::unique_ptr<DriveWriter> host_writer(int fd) { return std::make_unique<HostWriter>(fd); }

// For a disk inside an archive only the archive file itself is examined, not whether it holds that
// disk. Character devices, FIFOs and sockets are no disks.
DiskKind disk_kind(const std::string& disk) {
    if (const ArchiveDisk in_archive = split_archive_disk(disk); in_archive.in_archive) {
        struct stat st {};
        return stat(in_archive.archive.c_str(), &st) == 0 && S_ISREG(st.st_mode) ? DiskKind::archive : DiskKind::none;
    }
    struct stat st {};
    if (stat(disk.c_str(), &st) != 0) return DiskKind::none;
    if (S_ISDIR(st.st_mode)) return DiskKind::directory;
    if (S_ISREG(st.st_mode) || S_ISBLK(st.st_mode)) return DiskKind::image;
    return DiskKind::none;
}

bool disk_reachable(const std::string& disk) {
    switch (disk_kind(disk)) {
        // A directory needs read permission to be listed and execute permission to reach its
        // entries.
        case DiskKind::directory: return access(disk.c_str(), R_OK | X_OK) == 0;
        case DiskKind::image: return access(disk.c_str(), R_OK) == 0;
        case DiskKind::archive: return access(split_archive_disk(disk).archive.c_str(), R_OK) == 0;
        case DiskKind::none: break;
    }
    return false;
}

// Opens the disk anew on each call. Null stands both for a disk that is not there and for an image
// that does not mount.
std::shared_ptr<const DriveFiles> open_drive_files(const std::string& disk) {
    switch (disk_kind(disk)) {
        case DiskKind::directory: return std::make_shared<DirectoryFiles>(disk);
        case DiskKind::image: {
            FatMount mount = open_fat_image(disk);
            if (mount.volume) return std::make_shared<ImageFiles>(std::move(*mount.volume));
            return nullptr;
        }
        case DiskKind::archive: return open_archive_files(split_archive_disk(disk));
        case DiskKind::none: break;
    }
    return nullptr;
}

DrivePath look_up_on_drive(const DriveTable& table, const DosPathNames& parsed) {
    if (parsed.status != PathStatus::ok) return path_failure<DrivePath>(parsed.status);
    // The drive is used without a null check because an ok status means it was mounted when the
    // path was parsed; `parsed` must come from this same table, unchanged since.
    std::shared_ptr<const DriveFiles> files = open_drive_files(table.drive(parsed.drive)->root());
    if (files == nullptr) return path_failure<DrivePath>(PathStatus::not_ready);
    DrivePath out = files->look_up(parsed);
    out.drive = parsed.drive;
    // Keeps the disk object, and with it an open volume, alive as long as the path or a copy of
    // it.
    out.files = std::move(files);
    return out;
}

DrivePath resolve_drive_path(const DriveTable& table, std::string_view path) {
    return look_up_on_drive(table, parse_dos_path(table, path));
}

// Gives the whole file or nothing: an error halfway discards what was read. An empty file gives an
// empty string, not nullopt.
std::optional<std::string> read_drive_file(const DrivePath& file) {
    if (file.status != PathStatus::ok || file.files == nullptr) return std::nullopt;
    const std::unique_ptr<DriveFile> in = file.files->open(file);
    if (in == nullptr) return std::nullopt;
    std::string text;
    std::array<uint8_t, 4096> buffer{};
    while (true) {
        const long got = in->read(buffer);
        if (got < 0) return std::nullopt;
        if (got == 0) return text;
        text.append(reinterpret_cast<const char*>(buffer.data()), static_cast<size_t>(got));
    }
}

namespace {

// Copies the rest of `in` through `write`, which sets errno when it fails.
template <typename Write>
CopyOutcome copy_through(DriveFile& in, Write write) {
    // Left uninitialised, since only the bytes a read has just filled are passed on.
    std::array<uint8_t, 64 * 1024> buffer;
    CopyOutcome outcome;
    while (true) {
        const long got = in.read(buffer);
        if (got < 0) {
            // Read and write failures are kept apart so the caller can tell which side broke; what
            // was already written stays in the output.
            outcome.read_failed = true;
            return outcome;
        }
        if (got == 0) return outcome;
        if (!write(std::span<const uint8_t>(buffer.data(), static_cast<size_t>(got)))) {
            // Taken at once, before another call can overwrite errno.
            outcome.write_error = errno;
            return outcome;
        }
    }
}

}  // namespace

// Copies from the current position of `in` and leaves `out` open, so an error that shows only on
// closing is for the caller to collect.
CopyOutcome copy_drive_file(DriveFile& in, DriveWriter& out) {
    return copy_through(in, [&out](std::span<const uint8_t> data) { return out.write(data); });
}

CopyOutcome copy_drive_file(DriveFile& in, WholeFile& out) {
    return copy_through(in, [&out](std::span<const uint8_t> data) { return out.write(data); });
}

}  // namespace zarn::host
