#include "platform/terminal/typed_keys.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <vector>

#include "platform/files/posix_files.h"

namespace zarn::host {
namespace {

using Record = int32_t;

// Written after the last key by a key wait that found none left. No key
// has this value (keys are 0-511 or small negative event codes).
constexpr Record RAN_OUT = INT32_MIN;

// The buffer named in the environment; -1 when none.
int buffer_fd() {
    static const int fd = inherited_fd(TYPED_KEYS_VARIABLE);
    return fd;
}

// The buffer's size in bytes; -1 when it cannot be had.
off_t size_of(int fd) {
    struct stat st {};
    return fstat(fd, &st) == 0 ? st.st_size : -1;
}

}  // namespace

int make_typed_keys(std::span<const int> keys) {
    // No MFD_CLOEXEC: the programs started from here on inherit it.
    const int fd = memfd_create("zarn-typed-keys", 0);
    if (fd < 0) return -1;
    std::vector<Record> records(keys.begin(), keys.end());
    if (!write_all(fd, records.data(), records.size() * sizeof(Record)) || lseek(fd, 0, SEEK_SET) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

bool typed_keys_ran_out(int fd) {
    const off_t size = size_of(fd);
    if (size < static_cast<off_t>(sizeof(Record))) return false;
    Record last = 0;
    return pread(fd, &last, sizeof last, size - static_cast<off_t>(sizeof last)) == sizeof last && last == RAN_OUT;
}

std::optional<int> take_typed_key() {
    const int fd = buffer_fd();
    if (fd < 0) return std::nullopt;
    for (;;) {
        Record key = 0;
        const ssize_t n = read(fd, &key, sizeof key);
        if (n < 0 && errno == EINTR) continue;
        if (n != static_cast<ssize_t>(sizeof key) || key == RAN_OUT) return std::nullopt;
        return key;
    }
}

void note_typed_keys_ran_out() {
    const int fd = buffer_fd();
    if (fd < 0) return;
    const Record mark = RAN_OUT;
    const off_t size = size_of(fd);
    if (size >= 0) {
        [[maybe_unused]] const ssize_t written = pwrite(fd, &mark, sizeof mark, size);
    }
}

}  // namespace zarn::host
