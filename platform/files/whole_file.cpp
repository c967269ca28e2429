/*
 * Writes a file under a temporary name and renames it into place only when everything before has
 * succeeded. A WholeFile goes from start through writes to finish or abandon, while its
 * WholeFilePlace does the naming, renaming and removing. fd_ tells whether the temporary is open,
 * and watched_ whether its path is registered for removal on a signal. write_whole_file runs the
 * full sequence for a host path.
 */
#include "platform/files/whole_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <random>

#include "platform/files/posix_files.h"

namespace zarn::host {

namespace {

constexpr int NAME_ATTEMPTS = 100;

// `prefix` and six random letters and digits.
std::string temporary_name(std::string_view prefix) {
    constexpr std::string_view CHARS = "abcdefghijklmnopqrstuvwxyz0123456789";
    // Seeded once per process, with the process id mixed in so that processes differ even if
    // random_device repeats itself. Uniqueness does not rest on this: O_EXCL detects a clash.
    static std::minstd_rand random(static_cast<unsigned>(std::random_device{}()) ^ static_cast<unsigned>(getpid()));
    std::string name(prefix);
    for (int i = 0; i < 6; ++i) name += CHARS[random() % CHARS.size()];
    return name;
}

// The errno for a final name that is there and no regular file.
int refusal_of(mode_t mode) {
    if (S_ISREG(mode)) return 0;
    return S_ISDIR(mode) ? EISDIR : EACCES;
}

class HostPlace final : public WholeFilePlace {
public:
    explicit HostPlace(std::string final_path) : final_(std::move(final_path)) {}

    int check_final() const override {
        struct stat st {};
        // A missing file means the name is free. stat follows links, so a link to a directory is
        // refused, while a dangling link counts as free and is replaced by the rename.
        if (stat(final_.c_str(), &st) != 0) return errno == ENOENT ? 0 : errno;
        return refusal_of(st.st_mode);
    }

    int create_temporary(std::string_view name, int& fd, std::string& host_path) override {
        const std::size_t slash = final_.rfind('/');
        // For "out/a.txt" the temporary becomes "out/" plus the name; without a slash it lands in
        // the working directory.
        temporary_ = slash == std::string::npos ? std::string(name) : final_.substr(0, slash + 1) + std::string(name);
        fd = ::open(temporary_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
        if (fd < 0) return errno;
        host_path = temporary_;
        return 0;
    }

    int put_in_place() override { return ::rename(temporary_.c_str(), final_.c_str()) == 0 ? 0 : errno; }

    void remove_temporary() override { ::unlink(temporary_.c_str()); }

private:
    std::string final_;
    std::string temporary_;
};

}  // namespace

std::unique_ptr<WholeFilePlace> host_place(std::string final_path) {
    return std::make_unique<HostPlace>(std::move(final_path));
}

WholeFile::WholeFile(std::unique_ptr<WholeFilePlace> place, std::string_view prefix)
    : place_(std::move(place)), prefix_(prefix) {}

WholeFile::~WholeFile() { abandon(); }

int WholeFile::start() {
    // One file at a time; after finish or abandon the object may be started again.
    if (fd_ >= 0 || watched_) return EBUSY;
    if (const int refused = place_->check_final(); refused != 0) return refused;
    // No signal between making the temporary and having it removed by one.
    const SignalsHeld held;
    int error = EEXIST;
    // Only a name clash is worth another try; any other error ends the loop at once, and a hundred
    // clashes return EEXIST.
    for (int attempt = 0; attempt < NAME_ATTEMPTS && error == EEXIST; ++attempt)
        error = place_->create_temporary(temporary_name(prefix_), fd_, host_path_);
    if (error != 0) {
        fd_ = -1;
        return error;
    }
    if (!remove_on_signal(std::span<const std::string>(&host_path_, 1))) {
        ::close(fd_);
        fd_ = -1;
        place_->remove_temporary();
        return ENOMEM;
    }
    watched_ = true;
    return 0;
}

std::FILE* WholeFile::stream() {
    // From here the stream owns the descriptor, so close_temporary closes one or the other, never
    // both.
    if (stream_ == nullptr && fd_ >= 0) stream_ = fdopen(fd_, "wb");
    return stream_;
}

bool WholeFile::write(std::span<const uint8_t> bytes) {
    if (fd_ < 0) {
        errno = EBADF;
        return false;
    }
    // Bytes still buffered in the stream must reach the file first, or these would land ahead of
    // them.
    if (stream_ != nullptr && std::fflush(stream_) != 0) return false;
    errno = 0;
    if (write_all(fd_, bytes.data(), bytes.size())) return true;
    if (errno == 0) errno = EIO;
    return false;
}

int WholeFile::set_mode(unsigned mode) {
    if (fd_ < 0) return EBADF;
    return fchmod(fd_, mode & 0777) == 0 ? 0 : errno;
}

int WholeFile::close_temporary() {
    if (fd_ < 0) return 0;
    int error = 0;
    if (stream_ != nullptr) {
        errno = 0;
        // fclose flushes the last buffered bytes, so a full disk may show up only here.
        if (std::fclose(stream_) != 0) error = errno != 0 ? errno : EIO;
    } else if (::close(fd_) != 0) {
        error = errno;
    }
    stream_ = nullptr;
    fd_ = -1;
    return error;
}

int WholeFile::finish() {
    if (!watched_) return EBADF;
    int error = close_temporary();
    // Held, so that no signal removes a temporary the rename has just put
    // in place, nor comes between the rename and forgetting it.
    const SignalsHeld held;
    // A failed close skips the rename, leaving the former file untouched.
    if (error == 0) error = place_->put_in_place();
    if (error != 0) place_->remove_temporary();
    // This drops the newest group, whichever it is, so files in progress at the same time must end
    // in reverse order of their start.
    keep_on_signal();
    watched_ = false;
    return error;
}

void WholeFile::abandon() {
    close_temporary();
    // After finish nothing is watched, which makes the destructor's call harmless.
    if (!watched_) return;
    const SignalsHeld held;
    place_->remove_temporary();
    keep_on_signal();
    watched_ = false;
}

int write_whole_file(const std::string& path, std::span<const uint8_t> bytes, std::string_view prefix,
                     std::optional<unsigned> mode) {
    WholeFile file(host_place(path), prefix);
    if (const int error = file.start(); error != 0) return error;
    if (!file.write(bytes)) {
        // Saved first, because the cleanup in abandon may change errno.
        const int error = errno;
        file.abandon();
        return error;
    }
    // Set before the rename, so the file never appears under its final name with other permission
    // bits.
    if (mode) {
        if (const int error = file.set_mode(*mode); error != 0) {
            file.abandon();
            return error;
        }
    }
    return file.finish();
}

}  // namespace zarn::host
