/*
 * Runs the built program under a chosen locale and makes the bytes its tests feed in or expect
 * back. The generated data depends on nothing but the arguments, so a failing case can be repeated
 * exactly.
 */
#include "tests/support/expando_run.h"

#include <iterator>

extern char** environ;

namespace zarn::test {

RunResult run_expando(const std::string& dir, const std::vector<std::string>& args, Stdout out,
                      const std::vector<std::string>& locale_env) {
    RunOptions options{.argv = {EXPANDO_PATH}, .cwd = dir, .out = out, .merge_stderr = false};
    options.argv.insert(options.argv.end(), args.begin(), args.end());
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string_view entry = *e;
        // An inherited "LC_TIME=C" is passed as "LC_TIME=", the name without its value. These
        // entries go in before locale_env, so a variable in both lists has the caller's value
        // last.
        if (entry.starts_with("LANG=") || entry.starts_with("LANGUAGE=") || entry.starts_with("LC_"))
            options.env.emplace_back(entry.substr(0, entry.find('=') + 1));
    }
    options.env.insert(options.env.end(), locale_env.begin(), locale_env.end());
    return run_program(options);
}

std::vector<uint8_t> sample_data(size_t size, uint32_t seed) {
    using namespace std::string_view_literals;
    static constexpr std::string_view WORDS[] = {
        "the "sv,  "old "sv,       "mill "sv,        "stands "sv,  "over "sv, "a "sv,  "dark "sv, "fen; "sv,
        "Zarn "sv, "waits.\r\n"sv, "\x00\x01\x02"sv, "\xFF\xFE"sv, "gate "sv, "of "sv, "iron "sv,
    };
    std::vector<uint8_t> data;
    data.reserve(size);
    uint32_t state = seed;
    while (data.size() < size) {
        // Unsigned arithmetic wraps at 32 bits, so the sequence is the same on every machine. Seed
        // 1 gives 1015568748, whose top byte is 60; 60 % 15 is 0, so the data begins with "the ".
        state = state * 1664525u + 1013904223u;
        uint32_t pick = state >> 24;
        if (pick < 200) {
            std::string_view word = WORDS[pick % std::size(WORDS)];
            data.insert(data.end(), word.begin(), word.end());
        } else {
            data.push_back(static_cast<uint8_t>(state >> 8));  // a stray byte now and then
        }
    }
    // The last word may run past the end; this cuts the data to exactly size bytes.
    data.resize(size);
    return data;
}

std::string as_string(const std::vector<uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

std::string length_field(uint32_t length) {
    std::string field(4, '\0');
    // The low byte goes first: 300 becomes 2C 01 00 00.
    for (int i = 0; i < 4; ++i) field[static_cast<size_t>(i)] = static_cast<char>(length >> (8 * i));
    return field;
}

std::string screen_bytes(uint32_t cells, uint32_t blocks, std::string_view empty, std::string_view full) {
    std::string bytes = "Decompress In Progress.  Please Be Patient...\n";
    for (uint32_t i = 0; i < cells; ++i) bytes += empty;
    // Returns to the start of the line, so the blocks that follow cover the empty cells from the
    // left.
    bytes += '\r';
    for (uint32_t i = 0; i < blocks; ++i) bytes += full;
    return bytes;
}

}  // namespace zarn::test
