// Runs the built expando binary as a child process in a directory of its own
// and captures what it leaves behind: the exit status, every byte it wrote to
// standard output, and the files in the directory.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zarn::expando_test {

// Where the child's standard output goes: a pipe, or the slave side of a
// pseudo-terminal (raw mode, so its bytes arrive untranslated).
enum class StdoutKind { pipe, terminal };

struct RunResult {
    int exit_status;     // 0-255, or -1 when the child did not end normally
    std::string output;  // the bytes written to standard output
};

// Runs expando with `args` (argv[1] onward) in `dir`. The child gets this
// process's environment without its locale variables (LANG, LANGUAGE,
// LC_*), plus `locale_env` entries such as "LC_ALL=C.UTF-8".
RunResult run_expando(const std::filesystem::path& dir, const std::vector<std::string>& args,
                      StdoutKind kind = StdoutKind::pipe,
                      const std::vector<std::string>& locale_env = {"LC_ALL=C.UTF-8"});

// A fresh empty directory, removed with everything in it at the end.
class ScratchDir {
public:
    ScratchDir();
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;
    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(std::string_view name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

void write_file(const std::filesystem::path& file, std::string_view bytes);
void write_file(const std::filesystem::path& file, const std::vector<uint8_t>& bytes);
// The file's bytes, or nothing when it does not exist.
std::optional<std::string> read_file(const std::filesystem::path& file);

// Deterministic test data that packs into literals and matches alike: words
// and numbers drawn by a fixed pseudo-random sequence from `seed`.
std::vector<uint8_t> sample_data(size_t size, uint32_t seed = 1);

std::string as_string(const std::vector<uint8_t>& bytes);

// The archive for `length` with no coded bytes at all: just the length field.
std::string length_field(uint32_t length);

// Bar glyphs as they come out.
inline constexpr std::string_view CP437_EMPTY = "\xB0";
inline constexpr std::string_view CP437_FULL = "\xDB";
inline constexpr std::string_view UTF8_EMPTY = "\xE2\x96\x91";
inline constexpr std::string_view UTF8_FULL = "\xE2\x96\x88";

// The message line, `cells` empty cells, a carriage return and `blocks`
// blocks: a run's whole standard output.
std::string screen_bytes(uint32_t cells, uint32_t blocks, std::string_view empty = CP437_EMPTY,
                         std::string_view full = CP437_FULL);

}  // namespace zarn::expando_test
