// An LZARI encoder that mirrors the archive decoder: the same models, the
// same interval arithmetic, matches of 3 to 60 bytes in the same 4096-byte
// window (which starts as 4036 spaces and 60 zero bytes), and the 4-byte
// little-endian length in front. Each match is the longest one the window
// holds.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace zarn {

// The whole archive for `data`: length field and coded stream.
std::vector<uint8_t> pack_archive(std::span<const uint8_t> data);

}  // namespace zarn
