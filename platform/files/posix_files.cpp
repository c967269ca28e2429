/*
 * Keeps a fixed table of temporary paths that a signal handler removes, and wraps the POSIX calls
 * that write, read, list and identify files. add_removed copies paths into the table as one group
 * and installs the handler; keep_on_signal drops the newest group and takes the handler away with
 * the last one, so the two calls pair like a stack. Both change the table with the signals blocked
 * by SignalsHeld, since the handler may read it at whatever moment it runs. The remaining helpers
 * share no state and report failure as an errno code, a bool or a sentinel.
 */
#include "platform/files/posix_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <string_view>

namespace zarn::host {

namespace {

constexpr std::size_t COPY_CHUNK = 64 * 1024;

constexpr std::array<int, 3> CLEANUP_SIGNALS = {SIGINT, SIGTERM, SIGHUP};

// What the signal handler reads: fixed buffers, as no allocation is safe in
// a handler. Written only while the signals are held. The paths of each
// remove_on_signal follow those of the one before; group_starts says where
// each group begins.
char removed_paths[MAX_REMOVED_ON_SIGNAL][PATH_MAX];
int removed_dirs[MAX_REMOVED_ON_SIGNAL];  // what each path is relative to
volatile sig_atomic_t removed_count = 0;
std::size_t group_starts[MAX_REMOVED_ON_SIGNAL];
volatile sig_atomic_t group_count = 0;
// Entry i has a meaning only while replaced[i] is true: it is then what signal i of
// CLEANUP_SIGNALS did before remove_and_pass_on took its place.
std::array<struct sigaction, CLEANUP_SIGNALS.size()> previous_actions;
std::array<bool, CLEANUP_SIGNALS.size()> replaced{};

sigset_t cleanup_set() {
    sigset_t set;
    sigemptyset(&set);
    for (const int sig : CLEANUP_SIGNALS) sigaddset(&set, sig);
    return set;
}

// A file is unlinked; a directory (which unlink refuses with EISDIR, or
// EPERM on some systems) is removed when empty. Safe in a signal handler.
void remove_path(int dir, const char* path) {
    if (::unlinkat(dir, path, 0) != 0 && (errno == EISDIR || errno == EPERM)) ::unlinkat(dir, path, AT_REMOVEDIR);
}

// The first link of the chain described under "Signals" in posix_files.h.
void remove_and_pass_on(int sig) {
    const int saved_errno = errno;
    // The newest group first: a file made inside a folder of an older group
    // goes before the folder.
    std::size_t end = static_cast<std::size_t>(removed_count);
    // With two paths in the first group and one in the second, group_starts is {0, 2} and
    // removed_count is 3: entry 2 goes first, then entries 0 and 1. Within a group the order given
    // is kept.
    for (sig_atomic_t group = group_count; group > 0; --group) {
        const std::size_t start = group_starts[group - 1];
        for (std::size_t i = start; i < end; ++i) remove_path(removed_dirs[i], removed_paths[i]);
        end = start;
    }
    removed_count = 0;
    group_count = 0;
    for (std::size_t i = 0; i < CLEANUP_SIGNALS.size(); ++i) {
        if (CLEANUP_SIGNALS[i] != sig) continue;
        // Raised while the handler runs, it waits until the handler returns
        // and then meets the action from before: by default, the end.
        sigaction(sig, &previous_actions[i], nullptr);
        replaced[i] = false;
        raise(sig);
    }
    errno = saved_errno;
}

}  // namespace

SignalsHeld::SignalsHeld() {
    const sigset_t set = cleanup_set();
    sigprocmask(SIG_BLOCK, &set, &previous_);
}

// Puts back the mask found at the start instead of unblocking the three signals, so holds nest:
// when add_removed's own hold ends inside WholeFile::start, the signals stay blocked.
SignalsHeld::~SignalsHeld() { sigprocmask(SIG_SETMASK, &previous_, nullptr); }

namespace {

// Adds one group of names, each relative to its directory descriptor.
bool add_removed(std::span<const std::string> paths, int dir) {
    // All lengths are checked before anything is stored, so a refusal leaves the table as it was.
    for (const std::string& path : paths)
        if (path.size() >= PATH_MAX) return false;
    const SignalsHeld held;
    const std::size_t start = static_cast<std::size_t>(removed_count);
    // Written as a subtraction, which cannot wrap because start is at most 16: with 15 stored, two
    // more are refused as 2 > 1. Groups are counted apart because an empty group takes a group
    // slot but no path.
    if (paths.size() > MAX_REMOVED_ON_SIGNAL - start || group_count == static_cast<sig_atomic_t>(MAX_REMOVED_ON_SIGNAL))
        return false;
    for (std::size_t i = 0; i < paths.size(); ++i) {
        paths[i].copy(removed_paths[start + i], paths[i].size());
        removed_paths[start + i][paths[i].size()] = '\0';
        removed_dirs[start + i] = dir;
    }
    group_starts[group_count] = start;
    removed_count = static_cast<sig_atomic_t>(start + paths.size());
    group_count = group_count + 1;
    for (std::size_t i = 0; i < CLEANUP_SIGNALS.size(); ++i) {
        // Already replaced for an outer group. Reading the action again would save
        // remove_and_pass_on as its own predecessor, and the signal would never reach the original
        // action.
        if (replaced[i]) continue;
        struct sigaction current {};
        sigaction(CLEANUP_SIGNALS[i], nullptr, &current);
        if (current.sa_handler == SIG_IGN) continue;
        struct sigaction action {};
        action.sa_handler = remove_and_pass_on;
        // All three signals wait while the handler runs, so a second one cannot enter it halfway
        // through the table.
        action.sa_mask = cleanup_set();
        previous_actions[i] = current;
        replaced[i] = sigaction(CLEANUP_SIGNALS[i], &action, nullptr) == 0;
    }
    return true;
}

}  // namespace

// AT_FDCWD makes a relative path count from the working directory at the time of removal, so that
// directory must not change while the path is in force.
bool remove_on_signal(std::span<const std::string> paths) { return add_removed(paths, AT_FDCWD); }

bool remove_on_signal_at(int dir, const std::string& name) {
    return add_removed(std::span<const std::string>(&name, 1), dir);
}

void remove_paths(std::span<const std::string> paths) {
    for (const std::string& path : paths) remove_path(AT_FDCWD, path.c_str());
}

void keep_on_signal() {
    const SignalsHeld held;
    if (group_count == 0) return;
    group_count = group_count - 1;
    // The newest group's start becomes the new end: with starts {0, 2} and 3 paths, the count
    // falls back to 2. While an outer group is left, the handlers stay.
    removed_count = static_cast<sig_atomic_t>(group_starts[group_count]);
    if (group_count > 0) return;
    for (std::size_t i = 0; i < CLEANUP_SIGNALS.size(); ++i) {
        if (!replaced[i]) continue;
        sigaction(CLEANUP_SIGNALS[i], &previous_actions[i], nullptr);
        replaced[i] = false;
    }
}

bool write_all(int fd, const void* data, std::size_t size) {
    const char* at = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t n = ::write(fd, at, size);
        if (n < 0 && errno == EINTR) continue;
        // A write of 0 bytes leaves errno as it was, so a caller that wants a code clears errno
        // first, as DescriptorWriter::write does.
        if (n <= 0) return false;
        at += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

HostResult<std::vector<uint8_t>> read_whole_file(const std::string& path, std::size_t most) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return HostError{errno};
    std::vector<uint8_t> bytes;
    struct stat st {};
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && static_cast<uint64_t>(st.st_size) <= most)
        bytes.reserve(static_cast<std::size_t>(st.st_size));
    std::array<uint8_t, COPY_CHUNK> chunk;
    for (;;) {
        const ssize_t n = ::read(fd, chunk.data(), chunk.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            const int error = errno;
            ::close(fd);
            return HostError{error};
        }
        if (n == 0) break;
        // bytes never holds more than most, so the subtraction cannot wrap. With most at 10 and 8
        // bytes held, a chunk of 3 exceeds the 2 left and gives EFBIG, while a chunk of 2 fits.
        if (static_cast<std::size_t>(n) > most - bytes.size()) {
            ::close(fd);
            return HostError{EFBIG};
        }
        bytes.insert(bytes.end(), chunk.data(), chunk.data() + n);
    }
    ::close(fd);
    return bytes;
}

bool may_write(const struct stat& st) {
    if (geteuid() == 0) return true;
    // Only one class of bits counts, the first that matches: an owner facing mode 0466 is refused,
    // though group and others may write.
    if (st.st_uid == geteuid()) return (st.st_mode & S_IWUSR) != 0;
    bool in_group = st.st_gid == getegid();
    if (!in_group) {
        std::array<gid_t, 256> groups{};
        const int count = getgroups(static_cast<int>(groups.size()), groups.data());
        for (int i = 0; i < count && !in_group; ++i) in_group = groups[static_cast<std::size_t>(i)] == st.st_gid;
    }
    return (st.st_mode & (in_group ? S_IWGRP : S_IWOTH)) != 0;
}

std::string running_program_dir() {
    char buffer[PATH_MAX];
    const ssize_t length = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (length <= 0) return {};
    const std::string_view self(buffer, static_cast<std::size_t>(length));
    const std::size_t slash = self.rfind('/');
    if (slash == std::string_view::npos) return {};
    return std::string(self.substr(0, slash == 0 ? 1 : slash));
}

namespace {

// The names of an open directory stream, which it closes.
HostResult<std::vector<std::string>> names_of(DIR* stream) {
    std::vector<std::string> names;
    // readdir returns null both at the end and on failure; only errno tells them apart, so it is
    // zeroed first and read before closedir can change it.
    errno = 0;
    while (const dirent* entry = readdir(stream)) {
        const std::string_view name = entry->d_name;
        if (name != "." && name != "..") names.emplace_back(name);
    }
    const int error = errno;
    closedir(stream);
    if (error != 0) return HostError{error};
    return names;
}

}  // namespace

HostResult<std::vector<std::string>> list_directory(const std::string& dir) {
    DIR* stream = opendir(dir.c_str());
    if (stream == nullptr) return HostError{errno};
    return names_of(stream);
}

HostResult<std::vector<std::string>> list_directory_at(int dir) {
    // A stream of its own: readdir moves the offset of the descriptor it
    // reads, and closedir closes it.
    const int own = openat(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (own < 0) return HostError{errno};
    DIR* stream = fdopendir(own);
    if (stream == nullptr) {
        const int error = errno;
        close(own);
        return HostError{error};
    }
    return names_of(stream);
}

bool is_directory(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool is_directory(int fd) {
    struct stat st {};
    return fstat(fd, &st) == 0 && S_ISDIR(st.st_mode);
}

bool is_regular_file(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// On success the caller gets the same descriptor back; on failure it is closed here, so the caller
// must not close it again. mode may be null and is written only on success.
HostResult<int> keep_if_regular(int fd, unsigned* mode) {
    struct stat st {};
    int error = 0;
    if (fstat(fd, &st) != 0) error = errno;
    else if (S_ISDIR(st.st_mode)) error = EISDIR;
    else if (!S_ISREG(st.st_mode)) error = ENOENT;
    else if (fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) error = errno;
    if (error != 0) {
        close(fd);
        return HostError{error};
    }
    if (mode != nullptr) *mode = st.st_mode & 0777;
    return fd;
}

HostResult<int> open_regular_for_reading(const char* path, unsigned* mode) {
    // Regular files ignore O_NONBLOCK; a FIFO opened with it does not wait.
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return HostError{errno};
    return keep_if_regular(fd, mode);
}

FileIdentity identity_of(int fd) {
    struct stat st {};
    if (fstat(fd, &st) != 0) return {};
    return identity_of(st);
}

bool same_file(const std::string& a, const std::string& b) {
    struct stat first {};
    struct stat second {};
    return stat(a.c_str(), &first) == 0 && stat(b.c_str(), &second) == 0 && first.st_dev == second.st_dev &&
           first.st_ino == second.st_ino;
}

bool same_file(int fd, const std::string& path) {
    struct stat open_file {};
    struct stat named {};
    return fstat(fd, &open_file) == 0 && stat(path.c_str(), &named) == 0 && open_file.st_dev == named.st_dev &&
           open_file.st_ino == named.st_ino;
}

int inherited_fd(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr || *value == '\0') return -1;
    char* end = nullptr;
    const long number = std::strtol(value, &end, 10);
    // Text after the digits, as in "7x", is refused. So is 4294967299, which a bare cast to int
    // would turn into descriptor 3.
    if (*end != '\0' || number < 0 || number > INT_MAX) return -1;
    const int fd = static_cast<int>(number);
    return fcntl(fd, F_GETFD) == -1 ? -1 : fd;
}

}  // namespace zarn::host
