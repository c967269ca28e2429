// Expansion of one archive: a 4-byte little-endian length, then an LZARI
// coded bit stream (most significant bit first), with no end marker.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>

#include "archive/code_model.h"
#include "archive/coder_constants.h"
#include "archive/offset_model.h"

namespace zarn {

// Called after every decoded symbol (a literal, or a whole match) with the
// number of bytes written to the output so far.
using ProgressTick = void (*)(void* context, uint32_t count);

enum class ExpandStatus {
    ok,            // the output has the length's worth of bytes (or up to 59 more)
    damaged,       // the stream ran out long before the length was reached
    write_failed,  // the output stream reported an error
};

// Bytes the decoder may need past the end of the stream before the archive
// counts as damaged. A sound encoder's stream needs only a few; the missing
// bytes read as all ones.
inline constexpr uint32_t MAX_BYTES_PAST_END = 64;

// Reads the coded stream from `archive` (positioned just after the length
// field) and writes the decoded bytes to `output` until `length` bytes are
// out, calling `tick` (when not null) after each symbol. A length of 0 reads
// nothing. A match is always written whole, so the output may run up to 59
// bytes past the length.
ExpandStatus expand_archive(std::FILE* archive, std::FILE* output, uint32_t length,
                            ProgressTick tick, void* context);

// Bits of the coded stream, most significant first. Past the end of the
// stream every bit reads as 1; `bytes_past_end` counts the bytes that were
// asked for there.
struct BitReader {
    std::FILE* stream;
    uint16_t bit_byte = 0;
    uint16_t bit_mask = 0;
    uint32_t bytes_past_end = 0;

    unsigned read_bit() {
        bit_mask >>= 1;
        if (bit_mask == 0) {
            const int byte = getc_unlocked(stream);
            if (byte == EOF) {
                bit_byte = 0xFFFF;
                ++bytes_past_end;
            } else {
                bit_byte = static_cast<uint16_t>(byte);
            }
            bit_mask = 0x80;
        }
        return (bit_byte & bit_mask) != 0 ? 1u : 0u;
    }
};

// The arithmetic decoder with its models and window, for one expansion.
// Between symbols: lower <= target < upper <= WHOLE and upper - lower > QUARTER.
struct ArchiveDecoder {
    explicit ArchiveDecoder(std::FILE* archive) : bits{archive} {}

    uint32_t lower = 0;
    uint32_t upper = WHOLE;
    uint32_t target = 0;
    BitReader bits;
    std::array<uint8_t, WINDOW_SIZE> history{};
    int put_index = WINDOW_START;
    CodeModel codes;
    OffsetModel offsets;

    void start_decoding();
    int decode_code();
    int decode_offset();
    void renormalise();
};

}  // namespace zarn
