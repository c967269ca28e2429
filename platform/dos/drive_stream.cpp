/*
 * Wraps a DriveFile in a C stream, with the raw pointer as the stream's cookie and callbacks for
 * reading and closing.
 */
#include "platform/dos/drive_stream.h"

#include <cerrno>
#include <cstdint>
#include <span>

namespace zarn::host {

namespace {

// The C stream's own convention at its edge: -1 and errno.
ssize_t read_file(void* cookie, char* buffer, size_t size) {
    const HostResult<size_t> got =
        static_cast<DriveFile*>(cookie)->read(std::span(reinterpret_cast<uint8_t*>(buffer), size));
    if (got.ok()) return static_cast<ssize_t>(got.value);
    errno = got.error;
    return -1;
}

int close_read(void* cookie) {
    delete static_cast<DriveFile*>(cookie);
    return 0;
}

}  // namespace

std::FILE* read_stream(std::unique_ptr<DriveFile> file) {
    if (file == nullptr) return nullptr;
    // No seek function is given, so the stream can only be read forwards.
    const cookie_io_functions_t functions{read_file, nullptr, nullptr, close_read};
    std::FILE* stream = fopencookie(file.get(), "rb", functions);
    // Ownership moves only once the stream exists; if fopencookie fails, the unique_ptr still
    // frees the file.
    if (stream != nullptr) file.release();
    return stream;
}

}  // namespace zarn::host
