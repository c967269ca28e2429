// Any bytes as an archive: the decoder must neither crash nor read or write
// out of bounds, and must end. Both paths (the fastest this processor runs
// and the portable one) must decode exactly as the plain decoder does: the
// same bytes, ticks and status.
#include <cstdint>
#include <span>

#include "archive/archive_decoder.h"
#include "tests/support/archive_test_support.h"
#include "tests/support/plain_archive_decoder.h"

namespace {

// The length field's low 20 bits: every length up to 1 MiB is a mutation of
// the field away, and no input makes more than 1 MiB (and a last match) on
// each of its three decodes, which stop there as a complete run does. A
// few bytes of stream can decode to long runs of matches.
constexpr uint32_t LENGTH_BITS = 0xFFFFF;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 4) return 0;
    const uint32_t length = zarn::length_from_field(data) & LENGTH_BITS;
    const std::span<const uint8_t> stream(data + 4, size - 4);
    const auto expected = zarn::test::plain_expand(stream, length);
    for (zarn::DecoderPath path : zarn::test::BOTH_PATHS) {
        const auto run = zarn::test::expand_stream(stream, length, path);
        // Every tick counts more bytes than the one before, by at most a match.
        uint32_t previous = 0;
        for (const uint32_t count : run.ticks) {
            if (count <= previous || count - previous > 60) __builtin_trap();
            previous = count;
        }
        if (run.status != expected.status || run.output != expected.output || run.ticks != expected.ticks) {
            __builtin_trap();
        }
    }
    return 0;
}
