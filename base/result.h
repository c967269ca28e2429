// How a function that can fail hands back what it made. Two forms, one for
// each side of the system:
//
// Result<T>: the value, or one line saying why there is none. For what a
// program reports to its user (a mount refused, a set that does not build).
//
//   error   "" on success. On failure never empty: one line, no line break,
//           fit to follow the program's name on standard error.
//   value   what was made; it holds only when ok(). A failure leaves it as
//           its type makes it by default (an empty vector, "").
//   ok()    error.empty(), the one test of success.
//
//   return bytes;                                // success
//   return Failure{"cannot read " + path};       // failure
//
// Result<void> is the same for a step that makes nothing: `return {};` on
// success.
//
// HostResult<T>: the value, or the errno-style code of why there is none
// (ENOENT, EROFS, EXDEV, ...). For the host layer: the drive back ends,
// WholeFile, start_child and the file helpers under them. A host-layer step
// that makes nothing returns that code as a plain `int`, 0 for success. The
// code always travels in the value: the host layer never leaves its reason
// in the global errno for a caller to find (it reads errno only right after
// the system call that set it). The DOS error codes are made from it in one
// place, dos_error_of (platform/dos/drive_files.h).
//
//   return fd;                                   // success
//   return HostError{ENOENT};                    // failure
//
// The forms that remain beside these, and why:
// - A failure that callers tell apart by kind puts a status enum beside
//   `error` in a record of its own, with the same `error` and `ok()`
//   (FatMount: the kind, the line and the volume; ArchiveIndex likewise).
// - A DOS path's own outcome (PathStatus in a DrivePath): which of DOS's
//   answers a lookup gets (no such drive, a bad name, outside the drive).
// - A std::optional<T> where "none" has one meaning only and no reason to
//   tell (a table that does not decode, a file found nowhere).
// - The DOS services (system/dos_services.h) return DOS's own codes, as the
//   installer expects them.
// - At the C library's own edges (a stream's cookie functions, a signal
//   handler) -1 and errno, as that interface requires.
#pragma once

#include <cerrno>
#include <string>
#include <utility>

namespace zarn {

// The line of a failure, for a Result of any type; never "".
struct Failure {
    std::string error;
};

template <typename T>
struct Result {
    Result() = default;
    Result(T made) : value(std::move(made)) {}
    Result(Failure failure) : error(std::move(failure.error)) {}

    T value{};
    std::string error;
    bool ok() const { return error.empty(); }
};

template <>
struct Result<void> {
    Result() = default;
    Result(Failure failure) : error(std::move(failure.error)) {}

    std::string error;
    bool ok() const { return error.empty(); }
};

// The errno-style code of a host-layer failure; never 0.
struct HostError {
    int code = 0;
};

template <typename T>
struct HostResult {
    HostResult(T made) : value(std::move(made)) {}
    // A code of 0 would pass for success: it is taken as EIO.
    HostResult(HostError failure) : error(failure.code != 0 ? failure.code : EIO) {}

    T value{};
    int error = 0;
    bool ok() const { return error == 0; }
};

}  // namespace zarn
