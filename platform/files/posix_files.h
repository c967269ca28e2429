// Writing a whole buffer to a file descriptor, going on after partial writes
// and interrupted calls. It calls nothing but write(), so signal handlers may
// use it too.
#pragma once

#include <unistd.h>

#include <cerrno>
#include <cstddef>

namespace zarn::host {

// False when a write failed (errno tells why) or wrote nothing.
inline bool write_all(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace zarn::host
