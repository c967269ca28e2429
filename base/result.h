// How a function that can fail hands back what it made: a Result<T> is the
// value, or one line saying why there is none.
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
// Two neighbours keep to the same words:
// - A failure that callers tell apart by kind puts a status enum beside
//   `error` in a record of its own, with the same `error` and `ok()`
//   (FatMount: the kind, the line and the volume).
// - A failure that has no line of its own to say, because the caller words
//   it from errno or by what it asked for, is a std::optional<T>
//   (read_whole_file, DriveFiles::list).
#pragma once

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

}  // namespace zarn
