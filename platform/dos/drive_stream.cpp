#include "platform/dos/drive_stream.h"

#include <cerrno>
#include <cstdint>
#include <span>

namespace zarn::host {

namespace {

ssize_t read_file(void* cookie, char* buffer, size_t size) {
    const long got = static_cast<DriveFile*>(cookie)->read(std::span(reinterpret_cast<uint8_t*>(buffer), size));
    return static_cast<ssize_t>(got);
}

int close_read(void* cookie) {
    delete static_cast<DriveFile*>(cookie);
    return 0;
}

// A cookie's write function answers 0 for a failure, never a negative
// count: the C library takes its answer as bytes written and moves its
// buffer by it, so -1 would send later writes past the buffer's end.
ssize_t write_file(void* cookie, const char* buffer, size_t size) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(buffer);
    if (!static_cast<DriveWriter*>(cookie)->write(std::span(bytes, size))) return 0;
    return static_cast<ssize_t>(size);
}

int close_write(void* cookie) {
    auto* file = static_cast<DriveWriter*>(cookie);
    const int error = file->close();
    delete file;
    if (error == 0) return 0;
    errno = error;
    return -1;
}

}  // namespace

std::FILE* read_stream(std::unique_ptr<DriveFile> file) {
    if (file == nullptr) return nullptr;
    const cookie_io_functions_t functions{read_file, nullptr, nullptr, close_read};
    std::FILE* stream = fopencookie(file.get(), "rb", functions);
    if (stream != nullptr) file.release();
    return stream;
}

std::FILE* write_stream(std::unique_ptr<DriveWriter> file) {
    if (file == nullptr) return nullptr;
    const cookie_io_functions_t functions{nullptr, write_file, nullptr, close_write};
    std::FILE* stream = fopencookie(file.get(), "wb", functions);
    if (stream != nullptr) file.release();
    return stream;
}

}  // namespace zarn::host
