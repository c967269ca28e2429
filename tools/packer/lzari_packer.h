// An LZARI encoder that mirrors the archive decoder: the same models, the
// same interval arithmetic, matches of 3 to 60 bytes in the same 4096-byte
// window (which starts as 4036 spaces and 60 zero bytes), and the 4-byte
// little-endian length in front.
//
// Two ways to choose the symbols:
// - fast (the default): greedy with one step of look-ahead
//   (tools/packer/greedy_parser.h);
// - best: the symbols that cost least by the coder's own adaptive model, a
//   block at a time (tools/packer/optimal_parser.h). The fast parse runs
//   beside it over the same matches, and the smaller of the two streams is
//   the one to keep, so the best is never larger than the fast.
//
// The input streams through a fixed buffer and the coded streams through
// others, so memory stays the same whatever the input's size.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "tools/packer/byte_stream.h"

namespace zarn {

// The archive's length field for `length` bytes.
std::array<uint8_t, 4> length_field(uint32_t length);

enum class PackMode { fast, best };
enum class PackStatus { ok, read_failed, write_failed };

struct PackResult {
    PackStatus status = PackStatus::ok;
    uint64_t length = 0;             // bytes read from the source and coded
    PackMode keep = PackMode::fast;  // which stream to keep: the smaller
};

// Codes everything `source` holds, to its end, into `sink`, by the fast
// parse: the coded stream only, without the length field, which the caller
// writes (the length is only known at the end when the source does not say
// it first).
PackResult pack_stream(ByteSource& source, ByteSink& sink);

// The same by both parses, from one reading of the source: the best parse's
// stream into `best`, the fast one's into `fast`. `keep` names the smaller
// (the best when they are the same size).
PackResult pack_stream_best(ByteSource& source, ByteSink& best, ByteSink& fast);

// The whole archive for `data`: length field and coded stream, the smaller
// of the two in the best mode.
std::vector<uint8_t> pack_archive(std::span<const uint8_t> data, PackMode mode = PackMode::fast);

}  // namespace zarn
