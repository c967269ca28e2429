/*
 * Writes a file under a random temporary name and moves it to the final name only when it is
 * complete. WholeFile runs the steps (start, writes, then finish or abandon) and leaves to a
 * WholeFilePlace where the names live, HostPlace being the one for host paths; bytes go through a
 * FileWriter, directly or by way of a buffered C stream. Between start and finish or abandon, a
 * signal removes the temporary. keep_on_signal forgets the newest registration, so files open at
 * once must end in the reverse order of their starts.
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
    static std::minstd_rand random(static_cast<unsigned>(std::random_device{}()) ^ static_cast<unsigned>(getpid()));
    std::string name(prefix);
    for (int i = 0; i < 6; ++i) name += CHARS[random() % CHARS.size()];
    return name;
}

}  // namespace

int refusal_of_final(const struct stat& st) {
    if (S_ISDIR(st.st_mode)) return EISDIR;
    if (!S_ISREG(st.st_mode)) return EACCES;
    return may_write(st) ? 0 : EACCES;
}

int adopt_final(const struct stat& st, FileWriter& temporary) {
    if (const int refused = refusal_of_final(st); refused != 0) return refused;
    // The mode is set while the temporary still belongs to this user; once set_owner has given it
    // away, only a privileged process could change it.
    if (const int error = temporary.set_mode(st.st_mode & 0777); error != 0) return error;
    // Where the user may (root, or a group of the user's own): a failure is
    // no reason to refuse the file.
    if (st.st_uid != geteuid() || st.st_gid != getegid()) temporary.set_owner(st.st_uid, st.st_gid);
    return 0;
}

namespace {

class DescriptorWriter final : public FileWriter {
public:
    explicit DescriptorWriter(int fd) : fd_(fd) {}
    ~DescriptorWriter() override { close(); }
    DescriptorWriter(const DescriptorWriter&) = delete;
    DescriptorWriter& operator=(const DescriptorWriter&) = delete;

    int write(std::span<const uint8_t> data) override {
        if (fd_ < 0) return EBADF;
        // Cleared because write_all also fails on a write of 0 bytes, which sets no errno; a stale
        // code would then be returned instead of EIO.
        errno = 0;
        if (write_all(fd_, data.data(), data.size())) return 0;
        return errno != 0 ? errno : EIO;
    }
    int write_at(uint64_t offset, std::span<const uint8_t> data) override {
        if (fd_ < 0) return EBADF;
        while (!data.empty()) {
            const ssize_t n = pwrite(fd_, data.data(), data.size(), static_cast<off_t>(offset));
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return n < 0 ? errno : EIO;
            data = data.subspan(static_cast<size_t>(n));
            offset += static_cast<uint64_t>(n);
        }
        return 0;
    }
    int set_mode(unsigned mode) override {
        if (fd_ < 0) return EBADF;
        return fchmod(fd_, mode & 0777) == 0 ? 0 : errno;
    }
    int set_owner(uid_t owner, gid_t group) override {
        if (fd_ < 0) return EBADF;
        return fchown(fd_, owner, group) == 0 ? 0 : errno;
    }
    int close() override {
        if (fd_ < 0) return 0;
        const int result = ::close(fd_) == 0 ? 0 : errno;
        // Cleared even when close failed: Linux has released the number by then, and a second
        // close could hit a file opened since.
        fd_ = -1;
        return result;
    }

private:
    int fd_;
};

class HostPlace final : public WholeFilePlace {
public:
    explicit HostPlace(std::string final_path) : final_(std::move(final_path)) {}

    int check_final() const override {
        struct stat st {};
        // stat follows a symbolic link, so a link to a directory is refused here, although
        // adopt_final_of later looks at the link itself. ENOENT, from a new name or a dangling
        // link, is no refusal.
        if (stat(final_.c_str(), &st) != 0) return errno == ENOENT ? 0 : errno;
        return refusal_of_final(st);
    }

    int adopt_final_of(FileWriter& temporary) override {
        struct stat st {};
        if (lstat(final_.c_str(), &st) != 0) return errno == ENOENT ? 0 : errno;
        // A symbolic link is replaced, not written through: nothing to keep.
        return S_ISLNK(st.st_mode) ? 0 : adopt_final(st, temporary);
    }

    HostResult<std::unique_ptr<FileWriter>> create_temporary(std::string_view name) override {
        const std::size_t slash = final_.rfind('/');
        // The temporary stands beside the final file, since rename cannot cross file systems: for
        // "out/a.txt" it is "out/" and the name, for "a.txt" the name alone.
        temporary_ = slash == std::string::npos ? std::string(name) : final_.substr(0, slash + 1) + std::string(name);
        const int fd = ::open(temporary_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
        if (fd < 0) return HostError{errno};
        return descriptor_writer(fd);
    }

    bool remove_temporary_on_signal() const override {
        return remove_on_signal(std::span<const std::string>(&temporary_, 1));
    }

    int put_in_place() override { return ::rename(temporary_.c_str(), final_.c_str()) == 0 ? 0 : errno; }

    void remove_temporary() override { ::unlink(temporary_.c_str()); }

private:
    std::string final_;
    std::string temporary_;
};

class RefusingPlace final : public WholeFilePlace {
public:
    explicit RefusingPlace(int error) : error_(error) {}
    int check_final() const override { return error_; }
    HostResult<std::unique_ptr<FileWriter>> create_temporary(std::string_view) override { return HostError{error_}; }
    bool remove_temporary_on_signal() const override { return false; }
    int adopt_final_of(FileWriter&) override { return error_; }
    int put_in_place() override { return error_; }
    void remove_temporary() override {}

private:
    int error_;
};

}  // namespace

std::unique_ptr<WholeFilePlace> refusing_place(int error) { return std::make_unique<RefusingPlace>(error); }

std::unique_ptr<FileWriter> descriptor_writer(int fd) { return std::make_unique<DescriptorWriter>(fd); }

std::unique_ptr<WholeFilePlace> host_place(std::string final_path) {
    return std::make_unique<HostPlace>(std::move(final_path));
}

WholeFile::WholeFile(std::unique_ptr<WholeFilePlace> place, std::string_view prefix)
    : place_(std::move(place)), prefix_(prefix) {}

WholeFile::~WholeFile() { abandon(); }

int WholeFile::start() {
    if (writer_ != nullptr || watched_) return EBUSY;
    if (const int refused = place_->check_final(); refused != 0) return refused;
    // No signal between making the temporary and having it removed by one.
    const SignalsHeld held;
    int error = EEXIST;
    for (int attempt = 0; attempt < NAME_ATTEMPTS && error == EEXIST; ++attempt) {
        HostResult<std::unique_ptr<FileWriter>> made = place_->create_temporary(temporary_name(prefix_));
        error = made.error;
        if (made.ok()) writer_ = std::move(made.value);
    }
    if (error != 0) return error;
    if (!place_->remove_temporary_on_signal()) {
        // Without a slot in the signal table the file is given up, since a signal would leave the
        // temporary behind. Nothing was registered, so keep_on_signal must not be called here: it
        // would drop an outer group.
        writer_.reset();
        place_->remove_temporary();
        return ENOMEM;
    }
    watched_ = true;
    stream_error_ = 0;
    return 0;
}

ssize_t WholeFile::stream_write(void* cookie, const char* data, size_t size) {
    auto* file = static_cast<WholeFile*>(cookie);
    const int error = file->writer_->write(std::span(reinterpret_cast<const uint8_t*>(data), size));
    if (error == 0) return static_cast<ssize_t>(size);
    // The first failure is kept, so that flush_stream can report its cause, such as ENOSPC, where
    // fflush only says that something failed.
    if (file->stream_error_ == 0) file->stream_error_ = error;
    errno = error;  // the C stream's own convention
    return -1;
}

std::FILE* WholeFile::stream() {
    if (stream_ == nullptr && writer_ != nullptr) {
        const cookie_io_functions_t functions{nullptr, stream_write, nullptr, nullptr};
        // The stream holds this as its cookie, so the object must stay at its address while the
        // stream is open.
        stream_ = fopencookie(this, "wb", functions);
    }
    return stream_;
}

int WholeFile::flush_stream() {
    if (stream_ != nullptr && std::fflush(stream_) != 0 && stream_error_ == 0) stream_error_ = EIO;
    return stream_error_;
}

int WholeFile::write(std::span<const uint8_t> bytes) {
    if (writer_ == nullptr) return EBADF;
    if (const int error = flush_stream(); error != 0) return error;
    return writer_->write(bytes);
}

int WholeFile::write_at(uint64_t offset, std::span<const uint8_t> bytes) {
    if (writer_ == nullptr) return EBADF;
    // Bytes still in the stream's buffer would otherwise go out later, and could land on top of
    // this patch.
    if (const int error = flush_stream(); error != 0) return error;
    return writer_->write_at(offset, bytes);
}

int WholeFile::set_mode(unsigned mode) {
    if (writer_ == nullptr) return EBADF;
    return writer_->set_mode(mode);
}

int WholeFile::close_temporary() {
    if (writer_ == nullptr) return 0;
    // The order matters: fclose may still call stream_write, which needs writer_. Each step runs
    // whatever failed before, and the first error is the one returned.
    int error = flush_stream();
    if (stream_ != nullptr) std::fclose(stream_);
    stream_ = nullptr;
    if (const int closed = writer_->close(); error == 0) error = closed;
    writer_.reset();
    return error;
}

int WholeFile::finish() {
    if (!watched_) return EBADF;
    // Replacing a file keeps what it was: its mode, its owner and group, and
    // the refusal when the user may not write it (looked at again now).
    int error = flush_stream();
    // Needs the writer still open, so it comes before close_temporary. With HostPlace it also
    // overrides an earlier set_mode when a regular file is replaced: 0600 asked for over a 0644
    // file ends as 0644.
    if (error == 0 && writer_ != nullptr) error = place_->adopt_final_of(*writer_);
    if (const int closed = close_temporary(); error == 0) error = closed;
    // Held, so that no signal removes a temporary the rename has just put
    // in place, nor comes between the rename and forgetting it.
    const SignalsHeld held;
    if (error == 0) error = place_->put_in_place();
    if (error != 0) place_->remove_temporary();
    keep_on_signal();
    watched_ = false;
    return error;
}

// Errors of closing are dropped, as the temporary goes anyway. After finish, or on a second call,
// it finds no writer and watched_ false and does nothing, so the destructor can call it in every
// state.
void WholeFile::abandon() {
    close_temporary();
    if (!watched_) return;
    const SignalsHeld held;
    place_->remove_temporary();
    keep_on_signal();
    watched_ = false;
}

int write_whole_file(const std::string& path, std::span<const uint8_t> bytes, std::string_view prefix,
                     std::optional<unsigned> mode) {
    // An early return leaves the old file untouched, because the final name is reached only by the
    // rename in finish.
    WholeFile file(host_place(path), prefix);
    if (const int error = file.start(); error != 0) return error;
    if (const int error = file.write(bytes); error != 0) {
        file.abandon();
        return error;
    }
    if (mode) {
        if (const int error = file.set_mode(*mode); error != 0) {
            file.abandon();
            return error;
        }
    }
    return file.finish();
}

}  // namespace zarn::host
