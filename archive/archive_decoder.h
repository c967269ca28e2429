// Expansion of one archive: a 4-byte little-endian length, then an LZARI
// coded bit stream (most significant bit first), with no end marker.
//
// The archive's whole public face: plain declarations, no template and no
// engine. The decoder's registers, bit reader, models and loop live in
// archive/detail/, for this library, its tests and its benchmarks alone.
#pragma once

#include <cstdint>
#include <cstdio>

#include "base/byte_order.h"

namespace zarn {

// How an expansion reports its progress. After every decoded symbol (a
// literal, or a whole match) the decoder compares the number of bytes
// written so far with `threshold`, inline (watch_count); only when the
// count is above it does it call `crossed(context, count)`, which returns
// the next threshold. A bar that moves every few KiB thus costs one
// comparison a symbol and no call. A `crossed` that returns the count it is
// given is called after every symbol, since each one adds at least a byte.
struct ProgressWatch {
    uint64_t threshold;
    uint64_t (*crossed)(void* context, uint32_t count);
    void* context;
};

// A watch that is never called: no count of 32 bits is above its threshold.
inline constexpr ProgressWatch NO_PROGRESS_WATCH{UINT64_MAX, nullptr, nullptr};

// The decoder's check after a symbol: `crossed` called, and the threshold
// moved, only when `count` is above the threshold.
inline void watch_count(ProgressWatch& watch, uint32_t count) {
    if (count > watch.threshold) [[unlikely]]
        watch.threshold = watch.crossed(watch.context, count);
}

enum class ExpandStatus {
    ok,            // the output has the length's worth of bytes (or up to 59 more)
    damaged,       // the stream ran out before the length was reached
    write_failed,  // the output stream reported an error
};

// Bytes the decoder may need past the end of the stream before the archive
// counts as damaged; the missing bytes read as all ones. The decoder holds
// 17 bits ahead of the interval, so a sound encoder's stream, ended by a bit
// or two and a byte padded with ones, is never more than 3 bytes short of
// them. A symbol that needs a 4th byte past the end is not written: the
// expansion stops there as damaged.
inline constexpr uint32_t MAX_BYTES_PAST_END = 3;

// Which implementation of the model searches and updates expands: the
// fastest this processor runs (AVX2 on x86-64), or the portable one that
// every processor of the architecture runs (BaselineOps: SSE2 on x86-64,
// plain C++ elsewhere). Both give the same bytes and statuses. Setting the environment
// variable ZARN_PORTABLE_DECODER=1 (read once per process) makes `fastest`
// mean the portable one too.
enum class DecoderPath { fastest, portable };

// True when `path` runs the AVX2 implementation in this process.
bool uses_avx2(DecoderPath path);

// The length an archive's 4-byte field at `field` holds, least significant
// byte first.
inline uint32_t length_from_field(const uint8_t* field) { return load_le32(field); }

// Reads the coded stream from `archive` (positioned just after the length
// field) and writes the decoded bytes to `output` until `length` bytes are
// out, with `watch` checked after each symbol. A length of 0 reads nothing.
// A match is always written whole, so the output may run up to 59 bytes past
// the length. The output is written in blocks of a few hundred KiB; the
// archive is read in blocks and left positioned just after the last byte
// the decoder asked for (when it can seek).
ExpandStatus expand_archive(std::FILE* archive, std::FILE* output, uint32_t length,
                            ProgressWatch watch = NO_PROGRESS_WATCH, DecoderPath path = DecoderPath::fastest);

}  // namespace zarn
