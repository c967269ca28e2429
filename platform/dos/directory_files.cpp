/*
 * Serves a drive from a host directory by turning what a lookup found into calls on descriptors
 * opened beneath one held root. A lookup yields a DrivePath, which the other operations take back
 * and resolve afresh, so what they act on is what is there now and not what the lookup saw.
 * Changes to names go through the parent directory's descriptor and a last name. Whole-file writes
 * get a DirectoryPlace, which shares ownership of the back end so that the root stays open, and
 * whose temporary must be created before it can be renamed.
 */
#include "platform/dos/directory_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/dos/host_path_walk.h"
#include "platform/files/beneath.h"
#include "platform/files/posix_files.h"

namespace zarn::host {

namespace {

// A descriptor closed when it goes.
class Held {
public:
    explicit Held(int fd) : fd_(fd) {}
    ~Held() {
        if (fd_ >= 0) close(fd_);
    }
    // A copy would close the same number twice, and the second close could hit a descriptor opened
    // in between.
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;
    int fd() const { return fd_; }

private:
    int fd_;
};

// An open regular file that owns its descriptor. The mode is the one taken when it was opened,
// while identity() asks the descriptor each time.
class HostFile final : public DriveFile {
public:
    HostFile(int fd, unsigned mode) : fd_(fd), mode_(mode) {}
    ~HostFile() override { close(fd_); }
    HostFile(const HostFile&) = delete;
    HostFile& operator=(const HostFile&) = delete;

    // A read cut off by a signal before any byte arrived is tried again. A short count is passed
    // on as it is, and 0 means the end of the file, so a caller wanting more must call again.
    HostResult<size_t> read(std::span<uint8_t> out) override {
        while (true) {
            const ssize_t got = ::read(fd_, out.data(), out.size());
            if (got >= 0) return static_cast<size_t>(got);
            if (errno != EINTR) return HostError{errno};
        }
    }
    unsigned mode() const override { return mode_; }
    FileIdentity identity() const override { return identity_of(fd_); }

private:
    int fd_;
    unsigned mode_;
};

// The code for a write on what a lookup found that is no regular file.
int not_a_file_error(const DrivePath& path) { return path.kind == NodeKind::directory ? EISDIR : EACCES; }

// The temporary of a whole-file write, beside the final name in its
// directory, held open from the creation to the rename.
class DirectoryPlace final : public WholeFilePlace {
public:
    DirectoryPlace(std::shared_ptr<const DriveFiles> files, int root, DrivePath target)
        : files_(std::move(files)), root_(root), target_(std::move(target)) {}
    ~DirectoryPlace() override {
        if (parent_ >= 0) close(parent_);
    }
    DirectoryPlace(const DirectoryPlace&) = delete;
    DirectoryPlace& operator=(const DirectoryPlace&) = delete;

    // The lookup's findings are judged first, and only a name it saw as a file is looked at again.
    // If that file has gone since, the name is free and 0 is returned. A symbolic link also
    // passes, because the rename replaces the link itself and leaves its target alone.
    int check_final() const override {
        if (target_.status != PathStatus::ok) return ENOENT;
        if (target_.below_root.empty()) return EISDIR;  // the root has nothing beside it
        if (target_.kind == NodeKind::directory) return EISDIR;
        if (target_.kind == NodeKind::other) return EACCES;
        if (target_.kind != NodeKind::file) return 0;
        struct stat st {};
        if (const int error = final_now(st); error != 0) return error == ENOENT ? 0 : error;
        return S_ISLNK(st.st_mode) ? 0 : refusal_of_final(st);
    }

    // Opens the parent directory if check_final has not done so already, and records the name that
    // the signal removal, the rename and the clean-up later use.
    HostResult<std::unique_ptr<FileWriter>> create_temporary(std::string_view name) override {
        if (const int error = open_parent(); error != 0) return HostError{error};
        temporary_ = std::string(name);
        // O_EXCL makes a name already taken, even by a dangling link, fail with EEXIST instead of
        // being written to. The mode 0666 is cut down by the umask.
        const int fd = openat(parent_, temporary_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd < 0) return HostError{errno};
        return descriptor_writer(fd);
    }

    bool remove_temporary_on_signal() const override { return remove_on_signal_at(parent_, temporary_); }

    // Runs between creation and rename, on the final file as it is at that moment. With no final
    // file there is nothing to take over, which counts as success.
    int adopt_final_of(FileWriter& temporary) override {
        struct stat st {};
        if (const int error = final_now(st); error != 0) return error == ENOENT ? 0 : error;
        // A symbolic link is replaced, not written through: nothing to keep.
        return S_ISLNK(st.st_mode) ? 0 : adopt_final(st, temporary);
    }

    // Both names are relative to the same descriptor, so the rename stays within one directory and
    // file system and replaces the old file in one step. It relies on create_temporary having
    // filled in parent_, temporary_ and final_name_.
    int put_in_place() override {
        return renameat(parent_, temporary_.c_str(), parent_, final_name_.c_str()) == 0 ? 0 : errno;
    }

    void remove_temporary() override {
        if (parent_ >= 0 && !temporary_.empty()) unlinkat(parent_, temporary_.c_str(), 0);
    }

private:
    // The directory of the final name, opened beneath the root once.
    int open_parent() const {
        // The first success is kept for the life of the place. Reopening by path could reach
        // another directory if one were moved meanwhile, and the temporary and the final name
        // would then no longer be side by side.
        if (parent_ >= 0) return 0;
        const std::string path = host_path_below(target_.below_root);  // the name below is a view of it
        const HostResult<ParentAndName> parent = open_parent_beneath(root_, path);
        if (!parent.ok()) return parent.error;
        parent_ = parent.value.parent;
        // Copied because the view dies with the local path on return.
        final_name_ = std::string(parent.value.name);
        return 0;
    }

    // What has the final name now, in its directory (a link not followed).
    int final_now(struct stat& st) const {
        if (const int error = open_parent(); error != 0) return error;
        return fstatat(parent_, final_name_.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 ? 0 : errno;
    }

    std::shared_ptr<const DriveFiles> files_;  // keeps the root open
    // Borrowed from files_, so the destructor leaves it open.
    int root_;
    DrivePath target_;
    // Mutable, since check_final is const and may be the first to open the directory; -1 until
    // then.
    mutable int parent_ = -1;
    mutable std::string final_name_;
    std::string temporary_;
};

// Objects must be held by a shared_ptr: whole_file_place calls shared_from_this, which throws
// without one.
class DirectoryFiles final : public DriveFiles, public std::enable_shared_from_this<DirectoryFiles> {
public:
    DirectoryFiles(int root, FileIdentity identity) : root_(root), identity_(identity) {}
    ~DirectoryFiles() override { close(root_); }
    DirectoryFiles(const DirectoryFiles&) = delete;
    DirectoryFiles& operator=(const DirectoryFiles&) = delete;

    bool writable() const override { return true; }
    std::string what() const override { return "folder"; }
    bool names_in_cp437() const override { return false; }

    // Asks through the held descriptor, so it tells of the directory that was mounted even if its
    // path now leads elsewhere.
    bool reachable() const override { return faccessat(root_, ".", R_OK | X_OK, 0) == 0; }

    DrivePath look_up(const DosPathNames& parsed) const override { return walk_on_host(root_, parsed); }

    HostResult<std::unique_ptr<DriveFile>> open(const DrivePath& file) const override {
        if (file.status != PathStatus::ok) return HostError{ENOENT};
        // A FIFO or device that took the file's place is no file (ENOENT),
        // and is not waited on.
        const HostResult<int> fd = open_beneath(root_, host_path_below(file.below_root), O_RDONLY | O_NONBLOCK);
        if (!fd.ok()) return HostError{fd.error};
        unsigned mode = 0;
        // No close follows a refusal here, because keep_if_regular takes charge of the descriptor.
        // It also fills in the mode that copies later carry over.
        const HostResult<int> regular = keep_if_regular(fd.value, &mode);
        if (!regular.ok()) return HostError{regular.error};
        return std::unique_ptr<DriveFile>(std::make_unique<HostFile>(regular.value, mode));
    }

    // Lists the directory in the order its names are read, with a name left out when it can no
    // longer be examined. One lost entry does not fail the listing.
    HostResult<std::vector<DriveEntry>> list(const DrivePath& directory) const override {
        const std::string path = host_path_below(directory.below_root);
        // O_PATH: the listing opens the directory for reading itself.
        const HostResult<int> dir = open_beneath(root_, path, O_PATH | O_DIRECTORY);
        if (!dir.ok()) return HostError{dir.error};
        const Held held(dir.value);
        HostResult<std::vector<std::string>> names = list_directory_at(held.fd());
        if (!names.ok()) return HostError{names.error};
        std::vector<DriveEntry> out;
        for (std::string& name : names.value) {
            struct stat st {};
            // Looks at the entry itself first. For a link, st is then overwritten with the
            // target's data: a link to a 300-byte file is listed with 300 bytes, and one to a
            // folder as a directory of size 0.
            if (fstatat(held.fd(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
            // A link is listed as what it leads to, when that lies beneath
            // the root.
            if (S_ISLNK(st.st_mode) && stat_beneath(root_, path.empty() ? name : path + "/" + name, st) != 0) continue;
            const uint64_t size = S_ISREG(st.st_mode) ? static_cast<uint64_t>(st.st_size) : 0;
            out.push_back({std::move(name), S_ISDIR(st.st_mode), size});
        }
        return out;
    }

    // O_PATH needs no read permission on the directory, so one that can be searched but not listed
    // can still be entered. Search permission is then tested on the opened directory itself.
    int enter(const DrivePath& directory) const override {
        if (directory.kind != NodeKind::directory) return ENOTDIR;
        const HostResult<int> dir = open_beneath(root_, host_path_below(directory.below_root), O_PATH | O_DIRECTORY);
        if (!dir.ok()) return dir.error;
        const Held held(dir.value);
        return faccessat(held.fd(), ".", X_OK, 0) == 0 ? 0 : errno;
    }

    // The descriptor passes to the caller, who must close it. Opening for reading needs read
    // permission, which enter does not ask for.
    HostResult<int> open_work_directory(const DrivePath& directory) const override {
        return open_beneath(root_, host_path_below(directory.below_root), O_RDONLY | O_DIRECTORY);
    }

    // An empty identity stands for unknown. A path the lookup found missing gives that without
    // another look, even if a file has appeared since.
    FileIdentity identity_of(const DrivePath& path) const override {
        if (path.status != PathStatus::ok || path.kind == NodeKind::missing) return {};
        struct stat st {};
        if (stat_beneath(root_, host_path_below(path.below_root), st) != 0) return {};
        // Qualified because this member function hides the namespace's function of the same name.
        return host::identity_of(st);
    }

    HostResult<disk_free_info> free_space(const FreeSpaceQuery& query) const override {
        HostSpace space;
        if (!query(root_, space)) return HostError{EIO};
        return dos_disk_free(space);
    }

    // Refusals that need no system call come first. O_CREAT is set in each mode, so append and
    // replace also create a file that is missing.
    HostResult<std::unique_ptr<DriveWriter>> open_for_writing(const DrivePath& file, WriteMode mode) const override {
        if (file.status != PathStatus::ok) return HostError{ENOENT};
        if (!on_this_disk(file)) return HostError{EXDEV};
        if (file.kind != NodeKind::missing && file.kind != NodeKind::file) return HostError{not_a_file_error(file)};
        // Opened without O_TRUNC and without blocking, and looked at before
        // anything is written: a FIFO or device that took the file's place
        // since the lookup is closed again untouched.
        int flags = O_WRONLY | O_CREAT | O_NONBLOCK | O_NOCTTY;
        if (mode == WriteMode::append) flags |= O_APPEND;
        // A file that appeared since the lookup makes this fail with EEXIST, so of two programs
        // creating the same name only one succeeds.
        if (mode == WriteMode::create_new) flags |= O_EXCL;
        const HostResult<int> fd = open_beneath(root_, host_path_below(file.below_root), flags, 0666);
        if (!fd.ok()) return HostError{fd.error};
        const HostResult<int> regular = keep_if_regular(fd.value, nullptr);
        // ENOENT would tell a writer that nothing is there, when in fact something other than a
        // regular file holds the name, so it becomes EACCES.
        if (!regular.ok()) return HostError{regular.error == ENOENT ? EACCES : regular.error};
        // The file is emptied in place and keeps its inode, so its old bytes are gone before the
        // first new one is written. whole_file_place is the way that keeps them until the end.
        if (mode == WriteMode::replace && ftruncate(regular.value, 0) != 0) {
            // Saved first, as close may change errno.
            const int error = errno;
            close(regular.value);
            return HostError{error};
        }
        return descriptor_writer(regular.value);
    }

    int make_directory(const DrivePath& directory) const override {
        return at_parent(directory,
                         [](int parent, const char* name) { return mkdirat(parent, name, 0777) == 0 ? 0 : errno; });
    }

    // The root is answered here with EBUSY because at_parent would say EEXIST, which suits only
    // making a directory. One that still has entries is refused by unlinkat.
    int remove_directory(const DrivePath& directory) const override {
        if (directory.status != PathStatus::ok) return ENOENT;
        if (directory.kind != NodeKind::directory) return directory.kind == NodeKind::missing ? ENOENT : ENOTDIR;
        if (directory.below_root.empty()) return EBUSY;  // the root stays
        return at_parent(directory, [](int parent, const char* name) {
            return unlinkat(parent, name, AT_REMOVEDIR) == 0 ? 0 : errno;
        });
    }

    int delete_file(const DrivePath& file) const override {
        if (file.status != PathStatus::ok || file.kind == NodeKind::missing) return ENOENT;
        return at_parent(file, [](int parent, const char* name) {
            struct stat st {};
            // Looked at afresh and without following links, so a link is removed and its target
            // stays. The directory test gives EISDIR, where unlinkat's own code for a directory
            // differs between systems.
            if (fstatat(parent, name, &st, AT_SYMLINK_NOFOLLOW) != 0) return errno;
            if (S_ISDIR(st.st_mode)) return EISDIR;
            return unlinkat(parent, name, 0) == 0 ? 0 : errno;
        });
    }

    // Moves regular files only, within this disk and between directories if need be. An existing
    // file at `to` is replaced, so a caller that wants this refused must check beforehand.
    int rename(const DrivePath& from, const DrivePath& to) const override {
        if (from.status != PathStatus::ok || to.status != PathStatus::ok) return ENOENT;
        if (!on_this_disk(from) || !on_this_disk(to)) return EXDEV;
        if (from.kind == NodeKind::missing) return ENOENT;
        if (from.kind != NodeKind::file) return not_a_file_error(from);
        if (to.kind != NodeKind::missing && to.kind != NodeKind::file) return not_a_file_error(to);
        if (from.below_root.empty() || to.below_root.empty()) return EBUSY;
        // Both paths are kept in named strings because the last names returned below are views
        // into them.
        const std::string from_path = host_path_below(from.below_root);
        const std::string to_path = host_path_below(to.below_root);
        const HostResult<ParentAndName> source = open_parent_beneath(root_, from_path);
        if (!source.ok()) return source.error;
        // Held at once, so that a failure to open the target's directory still closes this one.
        const Held source_dir(source.value.parent);
        const HostResult<ParentAndName> target = open_parent_beneath(root_, to_path);
        if (!target.ok()) return target.error;
        const Held target_dir(target.value.parent);
        const std::string from_name(source.value.name);
        const std::string to_name(target.value.name);
        return renameat(source_dir.fd(), from_name.c_str(), target_dir.fd(), to_name.c_str()) == 0 ? 0 : errno;
    }

    // An error cannot be returned from here, so a path of another disk gets a place that carries
    // EXDEV. Status and kind are left to check_final.
    std::unique_ptr<WholeFilePlace> whole_file_place(const DrivePath& target) const override {
        if (!on_this_disk(target)) return refusing_place(EXDEV);
        return std::make_unique<DirectoryPlace>(shared_from_this(), root_, target);
    }

private:
    // Found through this root, or another descriptor of the same directory:
    // a path another disk's lookup found names nothing here.
    bool on_this_disk(const DrivePath& path) const {
        // A path without a back end, or with one of another type, gives a null pointer and so
        // counts as foreign. Comparing identities lets two separate mounts of one directory accept
        // each other's paths.
        const auto* other = dynamic_cast<const DirectoryFiles*>(path.files.get());
        return other != nullptr && other->identity_ == identity_;
    }

    // Runs `call` (which returns 0 or the code) on the directory that holds
    // what a lookup found, and its name there.
    template <typename Call>
    int at_parent(const DrivePath& path, Call call) const {
        // For SUB/A.TXT the call gets a descriptor of SUB and the name A.TXT. The descriptor is
        // closed once the call has returned, so the call must not keep it.
        if (path.status != PathStatus::ok) return ENOENT;
        if (!on_this_disk(path)) return EXDEV;
        if (path.below_root.empty()) return EEXIST;  // the root itself
        const std::string host = host_path_below(path.below_root);
        const HostResult<ParentAndName> parent = open_parent_beneath(root_, host);
        if (!parent.ok()) return parent.error;
        const Held dir(parent.value.parent);
        const std::string name(parent.value.name);
        return call(dir.fd(), name.c_str());
    }

    int root_;
    // The device and inode at mounting, which on_this_disk compares.
    FileIdentity identity_;
};

}  // namespace

HostResult<std::shared_ptr<const DriveFiles>> directory_drive_files(const std::string& root, FileIdentity mounted) {
    const int fd = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return HostError{errno};
    // The identity is taken from the open descriptor and not from the path, so the directory
    // checked is the very one kept. An unknown `mounted` matches nothing and also gives ESTALE.
    if (!mounted.known() || identity_of(fd) != mounted) {
        close(fd);
        return HostError{ESTALE};
    }
    return std::shared_ptr<const DriveFiles>(std::make_shared<DirectoryFiles>(fd, mounted));
}

}  // namespace zarn::host
