/*
 * Wraps the standard file streams and std::filesystem for tests. Writing throws on failure, while
 * reading gives an empty optional, so a test can tell a missing file from an empty one. The byte
 * versions go through the string ones.
 */
#include "tests/support/test_files.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>

namespace zarn::test {

namespace fs = std::filesystem;

void write_file(const fs::path& file, std::string_view content, unsigned mode) {
    if (file.has_parent_path()) fs::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
    // Closing flushes the last buffered bytes, so the check after it also catches a write that
    // fails only then, such as on a full disk.
    out.close();
    if (!out) throw std::runtime_error("cannot write " + file.string());
    // Set explicitly, the mode does not depend on the umask, and a read-only one comes after the
    // writing is done.
    fs::permissions(file, static_cast<fs::perms>(mode));
}

void write_file(const fs::path& file, const std::vector<uint8_t>& content, unsigned mode) {
    write_file(file, std::string_view(reinterpret_cast<const char*>(content.data()), content.size()), mode);
}

std::string text_of(const std::vector<uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

std::optional<std::string> read_file(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream content;
    // An empty file inserts nothing and sets only content's fail bit, so the result is still "".
    content << in.rdbuf();
    return std::move(content).str();
}

std::optional<std::vector<uint8_t>> read_bytes(const fs::path& file) {
    const std::optional<std::string> content = read_file(file);
    if (!content) return std::nullopt;
    return std::vector<uint8_t>(content->begin(), content->end());
}

void make_dirs(const fs::path& dir) { fs::create_directories(dir); }

bool exists(const fs::path& path) { return fs::exists(fs::symlink_status(path)); }

bool is_link_to(const fs::path& path, const fs::path& target) {
    std::error_code error;
    // The link's stored text is compared, not where it leads: a link holding "../a" does not match
    // an absolute path to the same file.
    return fs::is_symlink(fs::symlink_status(path, error)) && fs::read_symlink(path, error) == target && !error;
}

std::vector<std::string> list_dir(const fs::path& dir) {
    std::vector<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename());
    // Directory iteration has no set order, so sorting makes the lists comparable.
    std::sort(names.begin(), names.end());
    return names;
}

std::set<std::string> names_in(const fs::path& dir) {
    const std::vector<std::string> names = list_dir(dir);
    return {names.begin(), names.end()};
}

}  // namespace zarn::test
