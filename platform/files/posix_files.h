// Small file helpers over POSIX descriptors, shared by the platform and the
// tools: the one place for writing a whole buffer, copying between
// descriptors, reading a whole file, and the running program's directory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zarn {

// Writes the whole buffer, going on after partial writes and interrupted
// calls. False when a write failed (errno tells why) or wrote nothing. It
// calls nothing but write(), so signal handlers may use it too.
bool write_all(int fd, const void* data, std::size_t size);

// Copies what is left of `in` to `out` until the end of `in`. 0 on success,
// else the errno of the read or write that failed (EIO when a write wrote
// nothing and set none).
int copy_descriptor(int in, int out);

// The whole content of a file; no value when it cannot be opened or read
// (errno tells why).
std::optional<std::vector<uint8_t>> read_whole_file(const std::string& path);

// The directory that holds the running program (symbolic links resolved);
// "" when the host does not say.
std::string running_program_dir();

// `path` names a directory (following symbolic links).
bool is_directory(const std::string& path);

// `path` names a regular file (following symbolic links).
bool is_regular_file(const std::string& path);

}  // namespace zarn
