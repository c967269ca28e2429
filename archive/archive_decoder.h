// Expansion of one archive: a 4-byte little-endian length, then an LZARI
// coded bit stream (most significant bit first), with no end marker.
#pragma once

#include <cstdint>
#include <cstdio>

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
// counts as damaged. A sound encoder's stream needs only a few; the
// missing bytes read as all ones.
inline constexpr uint32_t MAX_BYTES_PAST_END = 64;

// Reads the coded stream from `archive` (positioned just after the length
// field) and writes the decoded bytes to `output` until `length` bytes are
// out, calling `tick` after each symbol. A length of 0 reads nothing.
ExpandStatus expand_archive(std::FILE* archive, std::FILE* output, uint32_t length,
                            ProgressTick tick, void* context);

}  // namespace zarn
