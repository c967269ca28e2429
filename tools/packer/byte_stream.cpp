/*
 * Serves reads from memory or a descriptor and writes to a descriptor, which these classes never
 * close.
 */
#include "tools/packer/byte_stream.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/files/posix_files.h"

namespace zarn {

long MemorySource::read(std::span<uint8_t> into) {
    const size_t n = std::min(into.size(), rest_.size());
    // An empty span may hold a null pointer, which memcpy must not get even for zero bytes.
    if (n > 0) std::memcpy(into.data(), rest_.data(), n);
    rest_ = rest_.subspan(n);
    return static_cast<long>(n);
}

long FileSource::read(std::span<uint8_t> into) {
    for (;;) {
        const ssize_t n = ::read(fd_, into.data(), into.size());
        // A signal before any byte arrived is no error, so read again.
        if (n < 0 && errno == EINTR) continue;
        return static_cast<long>(n);
    }
}

bool FileSink::write(std::span<const uint8_t> bytes) { return host::write_all(fd_, bytes.data(), bytes.size()); }

}  // namespace zarn
