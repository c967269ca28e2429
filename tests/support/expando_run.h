// The built expando run in a directory of its own, and the data, archives and
// screens its tests use.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/run_program.h"

namespace zarn::test {

// Runs expando with `args` (argv[1] onward) in `dir`, its standard output
// going to `out`, its standard error apart. The child gets this process's
// environment without its locale variables (LANG, LANGUAGE, LC_*), plus
// `locale_env` entries such as "LC_ALL=C.UTF-8".
RunResult run_expando(const std::string& dir, const std::vector<std::string>& args, Stdout out = Stdout::pipe,
                      const std::vector<std::string>& locale_env = {"LC_ALL=C.UTF-8"});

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

}  // namespace zarn::test
