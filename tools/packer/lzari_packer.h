// An LZARI encoder that mirrors the archive decoder: the same models, the
// same interval arithmetic, matches of 3 to 60 bytes in the same 4096-byte
// window (which starts as 4036 spaces and 60 zero bytes), and the 4-byte
// little-endian length in front. Each match is the longest one the window
// holds, the nearest of equally long ones; a 3-byte match that codes longer
// than its three bytes as literals gives way to a literal, and so does a
// match shorter than 16 bytes when the next byte starts one two or more
// bytes longer.
//
// The input streams through a fixed buffer and the coded stream through
// another, so memory stays the same whatever the input's size.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "tools/packer/byte_stream.h"

namespace zarn {

// The archive's length field for `length` bytes.
std::array<uint8_t, 4> length_field(uint32_t length);

enum class PackStatus { ok, read_failed, write_failed };

struct PackResult {
    PackStatus status = PackStatus::ok;
    uint64_t length = 0;  // bytes read from the source and coded
};

// Codes everything `source` holds, to its end, into `sink`: the coded stream
// only, without the length field, which the caller writes (the length is
// only known at the end when the source does not say it first).
PackResult pack_stream(ByteSource& source, ByteSink& sink);

// The whole archive for `data`: length field and coded stream.
std::vector<uint8_t> pack_archive(std::span<const uint8_t> data);

}  // namespace zarn
