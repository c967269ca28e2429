/*
 * Turns a screen held in memory into UTF-8 text and manages the descriptor that such text is
 * written to. A path is either written in place or staged: open creates a temporary in the same
 * directory, and finish renames it over the path or removes it. A non-empty temporary_ marks the
 * staged case, and finish and the destructor both decide by it.
 */
#include "platform/terminal/screen_log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <memory>

#include "platform/files/posix_files.h"
#include "platform/files/whole_file.h"
#include "platform/terminal/cp437_unicode.h"

namespace zarn::host {

std::string screen_log_entry(const CellScreen& screen) {
    std::string out;
    // A CP437 glyph takes at most 3 bytes in UTF-8, so 80 columns and 25 rows need at most (80 * 3
    // + 1) * 25 + 1 = 6026 bytes.
    out.reserve((SCREEN_COLUMNS * 3 + 1) * SCREEN_ROWS + 1);
    for (int row = 1; row <= SCREEN_ROWS; ++row) {
        for (int column = 1; column <= SCREEN_COLUMNS; ++column) append_cp437_utf8(screen.cell(row, column).ch, out);
        out += '\n';
    }
    out += '\n';
    return out;
}

namespace {

// A descriptor above the standard ones for `fd`, which it replaces.
int above_standard(int fd) {
    if (fd < 0 || fd >= 10) return fd;
    const int moved = fcntl(fd, F_DUPFD, 10);
    // close may overwrite errno, and the callers report the error of fcntl.
    const int error = errno;
    close(fd);
    errno = error;
    return moved;
}

}  // namespace

ScreenLogFile::~ScreenLogFile() {
    if (!temporary_.empty()) finish(false);
}

int ScreenLogFile::open(const std::string& path) {
    if (path.empty()) {
        fd_ = fcntl(STDOUT_FILENO, F_DUPFD, 10);
        return fd_ < 0 ? errno : 0;
    }
    struct stat st {};
    const bool there = stat(path.c_str(), &st) == 0;
    if (there && !S_ISREG(st.st_mode)) {
        if (S_ISDIR(st.st_mode)) return EISDIR;
        if (S_ISSOCK(st.st_mode)) return EACCES;
        fd_ = above_standard(::open(path.c_str(), O_WRONLY | O_NOCTTY));
        return fd_ < 0 ? errno : 0;
    }
    if (there) {
        if (const int refused = refusal_of_final(st); refused != 0) return refused;
    } else if (errno != ENOENT) {
        return errno;
    }
    // Absolute: the working directory may change before the end.
    std::string absolute = path;
    if (!path.starts_with('/')) {
        std::array<char, PATH_MAX> cwd{};
        if (getcwd(cwd.data(), cwd.size()) == nullptr) return errno;
        absolute = std::string(cwd.data()) + "/" + path;
    }
    const size_t slash = absolute.rfind('/');
    // The same directory keeps the rename within one file system: "/tmp/a.log" gives
    // "/tmp/.screen-log-XXXXXX".
    std::string temporary = absolute.substr(0, slash + 1) + ".screen-log-XXXXXX";
    // Not close-on-exec: the programs dos starts write into it.
    const int fd = mkstemp(temporary.data());
    if (fd < 0) return errno;
    // umask can only be read by setting it. mkstemp creates the file with mode 0600; under a mask
    // of 022 it becomes 0644.
    const mode_t mask = umask(0);
    umask(mask);
    fchmod(fd, 0666 & ~mask);
    path_ = absolute;
    temporary_ = temporary;
    fd_ = above_standard(fd);
    if (fd_ < 0 || !remove_on_signal(std::span<const std::string>(&temporary_, 1))) {
        const int error = fd_ < 0 ? errno : ENOMEM;
        finish(false);
        return error;
    }
    return 0;
}

int ScreenLogFile::finish(bool complete) {
    if (temporary_.empty()) {
        if (fd_ >= 0) close(fd_);
        fd_ = -1;
        return 0;
    }
    int error = 0;
    if (complete) {
        struct stat st {};
        if (lstat(path_.c_str(), &st) == 0 && !S_ISLNK(st.st_mode)) {
            const std::unique_ptr<FileWriter> writer = descriptor_writer(dup(fd_));
            error = adopt_final(st, *writer);
        }
    }
    // close can report a delayed write error, so it comes before the rename; an earlier error is
    // kept.
    if (fd_ >= 0 && close(fd_) != 0 && error == 0) error = errno;
    fd_ = -1;
    const SignalsHeld held;
    if (complete && error == 0 && rename(temporary_.c_str(), path_.c_str()) != 0) error = errno;
    if (!complete || error != 0) unlink(temporary_.c_str());
    // Comes before the clear, because remove_on_signal was given a span over temporary_ itself.
    keep_on_signal();
    temporary_.clear();
    return error;
}

}  // namespace zarn::host
