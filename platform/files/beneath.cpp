/*
 * Opens paths below a directory descriptor without letting a parent step, an absolute path or a
 * symbolic link lead out of it. open_beneath makes the checks common to both methods, then uses
 * either openat2 or a walk that opens one name at a time. beneath_method settles the choice at
 * first use and keeps it in chosen_method, unless set_beneath_method has set it. Both methods
 * report an attempt to leave as EXDEV, and neither closes root. stat_beneath and
 * open_parent_beneath build on open_beneath.
 */
#include "platform/files/beneath.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

namespace zarn::host {

namespace {

constexpr int MAX_LINKS = 40;  // as the kernel's own limit on a path
// How often a name that turned into a symbolic link between looking at it
// and opening it is looked at again before the walk gives up (ELOOP).
constexpr int MAX_RETRIES = 100;

// 0: not decided yet; else 1 + the BeneathMethod.
std::atomic<int> chosen_method{0};

bool kernel_has_openat2() {
    // The probe runs once per process, on the current directory, with the same resolve flags as
    // the real opens. An error that does not speak against the call itself, such as EACCES, still
    // counts as having it.
    static const bool has = [] {
        struct open_how how {};
        how.flags = O_PATH | O_DIRECTORY | O_CLOEXEC;
        how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
        const long fd = syscall(SYS_openat2, AT_FDCWD, ".", &how, sizeof how);
        if (fd >= 0) {
            close(static_cast<int>(fd));
            return true;
        }
        // No such call (ENOSYS), a container's filter refusing it (EPERM), or
        // a kernel that knows the call but not these flags.
        return errno != ENOSYS && errno != EPERM && errno != EINVAL && errno != E2BIG;
    }();
    return has;
}

HostResult<int> open_by_kernel(int root, std::string_view path, int flags, mode_t mode) {
    struct open_how how {};
    how.flags = static_cast<__u64>(static_cast<unsigned>(flags | O_CLOEXEC));
    // openat2 refuses a nonzero mode when nothing is to be created, where openat would ignore it.
    how.mode = (flags & O_CREAT) != 0 ? mode : 0;
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
    // An empty path means root itself. The copy also gives the terminating zero that a string_view
    // need not have.
    const std::string name = path.empty() ? std::string(".") : std::string(path);
    while (true) {
        const long fd = syscall(SYS_openat2, root, name.c_str(), &how, sizeof how);
        if (fd >= 0) return static_cast<int>(fd);
        // EAGAIN: a rename elsewhere on the file system raced the lookup.
        if (errno != EINTR && errno != EAGAIN) return HostError{errno};
    }
}

// The names of a relative path, the first at the back (a stack of names
// still to walk).
void push_names(std::vector<std::string>& pending, std::string_view path) {
    // Works from the end, so the first name lands at the back: a/b pushes b, then a. Doubled
    // slashes give empty names, which are skipped.
    size_t end = path.size();
    while (true) {
        const size_t slash = path.rfind('/', end == 0 ? 0 : end - 1);
        const size_t start = slash == std::string_view::npos || end == 0 ? 0 : slash + 1;
        if (end > start) pending.emplace_back(path.substr(start, end - start));
        if (start == 0) return;
        end = slash;
    }
}

// The directories the walk has opened, closed on every way out.
class OpenDirectories {
public:
    // root is kept apart from fds_, so the destructor never closes the caller's descriptor.
    explicit OpenDirectories(int root) : root_(root) {}
    ~OpenDirectories() {
        for (const int fd : fds_) close(fd);
    }
    OpenDirectories(const OpenDirectories&) = delete;
    OpenDirectories& operator=(const OpenDirectories&) = delete;

    int here() const { return fds_.empty() ? root_ : fds_.back(); }
    bool at_root() const { return fds_.empty(); }
    void enter(int fd) { fds_.push_back(fd); }
    // Needs at least one entered directory; the walk checks at_root first.
    void leave() {
        close(fds_.back());
        fds_.pop_back();
    }

private:
    int root_;
    std::vector<int> fds_;
};

bool is_link_now(int dir, const std::string& name) {
    struct stat st {};
    return fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode);
}

HostResult<int> open_by_walk(int root, std::string_view path, int flags, mode_t mode) {
    const bool creates_new = (flags & O_CREAT) != 0 && (flags & O_EXCL) != 0;
    // An exclusive create must fail on an existing link rather than follow it, so it is treated
    // like O_NOFOLLOW.
    const bool follow_last = (flags & O_NOFOLLOW) == 0 && !creates_new;
    std::vector<std::string> pending;
    push_names(pending, path);
    OpenDirectories dirs(root);
    int links = 0;
    int retries = 0;
    const auto open_here = [&](const char* name) -> HostResult<int> {
        while (true) {
            // The kernel never follows a link in the last name here: O_NOFOLLOW is added, was
            // already in flags, or the create is exclusive. Links are followed only by the walk,
            // which checks their targets.
            const int fd = openat(dirs.here(), name, flags | O_CLOEXEC | (follow_last ? O_NOFOLLOW : 0), mode);
            if (fd >= 0) return fd;
            if (errno != EINTR) return HostError{errno};
        }
    };
    if (pending.empty()) return open_here(".");
    while (!pending.empty()) {
        const std::string name = std::move(pending.back());
        pending.pop_back();
        const bool last = pending.empty();
        if (name == ".") {
            if (last) return open_here(".");
            continue;
        }
        if (name == "..") {
            if (dirs.at_root()) return HostError{EXDEV};
            // Goes back to the descriptor already held instead of opening the parent by name, so a
            // directory moved elsewhere during the walk cannot lead outside root.
            dirs.leave();
            if (last) return open_here(".");
            continue;
        }
        if ((!last || follow_last) && is_link_now(dirs.here(), name)) {
            // Counted over the whole walk, so links that point at each other end here: 40 are
            // followed, the next gives ELOOP.
            if (++links > MAX_LINKS) return HostError{ELOOP};
            std::array<char, 4096> target{};
            const ssize_t length = readlinkat(dirs.here(), name.c_str(), target.data(), target.size());
            if (length < 0) return HostError{errno};
            // readlinkat cuts a long target without an error, so a full buffer may hold only part
            // of it.
            if (static_cast<size_t>(length) >= target.size()) return HostError{ENAMETOOLONG};
            if (length == 0) return HostError{ENOENT};
            if (target[0] == '/') return HostError{EXDEV};
            // The target's names go on top of those still to walk, and the directory stays the one
            // holding the link. For a/b with a pointing to x/y, the walk goes on with x, y, b.
            push_names(pending, std::string_view(target.data(), static_cast<size_t>(length)));
            continue;
        }
        if (last) {
            const HostResult<int> opened = open_here(name.c_str());
            // With links not followed, the result stands as it is, ELOOP included.
            if (!follow_last) return opened;
            // O_NOFOLLOW refuses a link that took the name's place since it
            // was looked at (ELOOP), and O_PATH opens the link itself: both
            // are looked at again, as links.
            bool became_link = !opened.ok() && opened.error == ELOOP;
            if (opened.ok() && (flags & O_PATH) != 0) {
                struct stat st {};
                if (fstat(opened.value, &st) == 0 && S_ISLNK(st.st_mode)) {
                    close(opened.value);
                    became_link = true;
                }
            }
            if (!became_link) return opened;
        } else {
            // O_PATH needs no read permission on the directory, and O_NOFOLLOW stops a link put
            // there since the check above.
            const int fd = openat(dirs.here(), name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (fd >= 0) {
                dirs.enter(fd);
                continue;
            }
            const int error = errno;
            // ENOTDIR alone may just mean a plain file in the middle of the path, which is a final
            // error; only a name that is now a link, or an interrupted call, is tried again.
            if (error != EINTR && !((error == ENOTDIR || error == ELOOP) && is_link_now(dirs.here(), name)))
                return HostError{error};
        }
        // Looked at again.
        if (++retries > MAX_RETRIES) return HostError{ELOOP};
        // Put back unchanged, so the next round examines the same name in the same directory.
        pending.push_back(name);
    }
    return HostError{ENOENT};  // not reached: the last name returns
}

}  // namespace

BeneathMethod beneath_method() {
    int chosen = chosen_method.load();
    if (chosen == 0) {
        const char* walk = std::getenv("ZARN_RESOLVE_BY_WALK");
        const bool by_walk = (walk != nullptr && std::string_view(walk) == "1") || !kernel_has_openat2();
        // Stored one higher than the enum value, which keeps 0 free for not decided.
        chosen = 1 + static_cast<int>(by_walk ? BeneathMethod::walk : BeneathMethod::kernel);
        chosen_method.store(chosen);
    }
    return static_cast<BeneathMethod>(chosen - 1);
}

void set_beneath_method(BeneathMethod method) {
    // Asking for the kernel method where openat2 does not work gives the walk instead, so
    // open_by_kernel is not chosen there.
    if (method == BeneathMethod::kernel && !kernel_has_openat2()) method = BeneathMethod::walk;
    chosen_method.store(1 + static_cast<int>(method));
}

HostResult<int> open_beneath(int root, std::string_view path, int flags, mode_t mode) {
    if (!path.empty() && path[0] == '/') return HostError{EXDEV};
    // Both methods pass names on as C strings, which would end at the zero byte and open a
    // different, shorter path.
    if (path.find('\0') != std::string_view::npos) return HostError{EINVAL};
    if (beneath_method() == BeneathMethod::kernel) return open_by_kernel(root, path, flags, mode);
    return open_by_walk(root, path, flags, mode);
}

int stat_beneath(int root, std::string_view path, struct stat& st) {
    // O_PATH asks for no read permission on the file itself. A link in the last name is followed,
    // as O_NOFOLLOW is not given.
    const HostResult<int> fd = open_beneath(root, path, O_PATH);
    if (!fd.ok()) return fd.error;
    // errno is saved before close, which could change it.
    const int error = fstat(fd.value, &st) == 0 ? 0 : errno;
    close(fd.value);
    return error;
}

HostResult<ParentAndName> open_parent_beneath(int root, std::string_view path) {
    const size_t slash = path.rfind('/');
    // a/b/c gives the parent a/b and the name c. A plain c gives an empty parent, which
    // open_beneath takes as root.
    const std::string_view parent = slash == std::string_view::npos ? std::string_view() : path.substr(0, slash);
    const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    if (path.empty()) {
        // An empty path gets a duplicate of root, so the result has its own descriptor, as in the
        // other case, and closing it leaves root open.
        const int fd = fcntl(root, F_DUPFD_CLOEXEC, 0);
        if (fd < 0) return HostError{errno};
        return ParentAndName{fd, name};
    }
    const HostResult<int> dir = open_beneath(root, parent, O_PATH | O_DIRECTORY);
    if (!dir.ok()) return HostError{dir.error};
    return ParentAndName{dir.value, name};
}

}  // namespace zarn::host
