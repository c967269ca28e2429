// Files for tests to set up and look at.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace zarn::test {

// Creates the file (and its parent directories) with `content` and `mode`;
// throws when it cannot.
void write_file(const std::filesystem::path& file, std::string_view content, unsigned mode = 0644);
void write_file(const std::filesystem::path& file, const std::vector<uint8_t>& content, unsigned mode = 0644);
// Bytes as a string, to compare with read_file's or to write with write_file.
std::string text_of(const std::vector<uint8_t>& bytes);
// The file's bytes, as a string or as a byte vector; nothing when it cannot be read.
std::optional<std::string> read_file(const std::filesystem::path& file);
std::optional<std::vector<uint8_t>> read_bytes(const std::filesystem::path& file);
void make_dirs(const std::filesystem::path& dir);
// Whether anything, a dangling symbolic link too, is at `path`.
bool exists(const std::filesystem::path& path);
// Whether `path` itself (not followed) is a symbolic link, and one to `target`.
bool is_link_to(const std::filesystem::path& path, const std::filesystem::path& target);
// The names in a directory, sorted.
std::vector<std::string> list_dir(const std::filesystem::path& dir);
// The same as a set, for comparing with names in any order.
std::set<std::string> names_in(const std::filesystem::path& dir);

}  // namespace zarn::test
