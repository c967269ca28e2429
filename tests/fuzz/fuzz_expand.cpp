// Any bytes as an archive: the decoder must neither crash nor read or write
// out of bounds, and must end. Both paths (the fastest this processor runs
// and the portable one) must decode exactly as the plain decoder does: the
// same bytes, ticks and status.
//
// Each input is decoded three times, so the target keeps its per-input
// work to the decodes: the archive and the output are memory streams over
// buffers made once, the plain decoder's vectors keep their storage from
// one input to the next, and each path's ticks are checked as they come,
// through a progress watch that asks for the next symbol each time.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <span>

#include "archive/archive_decoder.h"
#include "archive/detail/plain_decoder.h"
#include "tests/support/archive_test_support.h"

namespace {

// The length field's low 20 bits: every length up to 1 MiB is a mutation of
// the field away, and no input makes more than 1 MiB (and a last match) on
// each of its three decodes, which stop there as a complete run does. A
// few bytes of stream can decode to long runs of matches.
constexpr uint32_t LENGTH_BITS = 0xFFFFF;
// The most a decode writes: the length and the rest of its last match.
constexpr size_t MOST_OUTPUT = LENGTH_BITS + 64;

// Each tick of a path must be the plain decoder's tick at the same place.
struct TickCheck {
    std::span<const uint32_t> expected;
    size_t seen = 0;

    // The watch's call: the next threshold is the count, so the next symbol
    // is seen too.
    static uint64_t crossed(void* context, uint32_t count) {
        auto& check = *static_cast<TickCheck*>(context);
        if (check.seen >= check.expected.size() || check.expected[check.seen] != count) __builtin_trap();
        ++check.seen;
        return count;
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 4) return 0;
    const uint32_t length = zarn::length_from_field(data) & LENGTH_BITS;
    const std::span<const uint8_t> stream(data + 4, size - 4);

    static zarn::PlainExpansion expected;
    zarn::PlainDecoder(stream, zarn::MAX_BYTES_PAST_END).expand(length, expected);
    // Every tick counts more bytes than the one before, by at most a match.
    uint32_t previous = 0;
    for (const uint32_t count : expected.ticks) {
        if (count <= previous || count - previous > 60) __builtin_trap();
        previous = count;
    }

    static std::array<uint8_t, MOST_OUTPUT> output;
    for (zarn::DecoderPath path : zarn::test::BOTH_PATHS) {
        // fmemopen in mode "r" never writes to its buffer.
        std::FILE* in = fmemopen(const_cast<uint8_t*>(stream.data()), stream.size(), "r");
        std::FILE* out = fmemopen(output.data(), output.size(), "w");
        if (in == nullptr || out == nullptr) __builtin_trap();
        TickCheck tick{expected.ticks};
        const zarn::ExpandStatus status =
            zarn::expand_archive(in, out, length, zarn::ProgressWatch{0, TickCheck::crossed, &tick}, path);
        const long written = std::ftell(out);
        std::fclose(out);
        std::fclose(in);
        if (written < 0 || status != expected.status || tick.seen != expected.ticks.size() ||
            !std::equal(output.begin(), output.begin() + written, expected.output.begin(), expected.output.end())) {
            __builtin_trap();
        }
    }
    return 0;
}
