// The header of a DOS executable (an "MZ" file): the 28 bytes before the
// relocation table, with the file's size in 512-byte pages worked out from
// its length in bytes. The demo game's program and the disks' DOS stand-ins
// both begin with one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace zarn {

// The fixed part of the header; the relocation table follows it.
inline constexpr std::size_t MZ_HEADER_BYTES = 0x1C;

struct MzLayout {
    uint32_t file_bytes = 0;            // the whole file, header included
    uint16_t relocations = 0;           // (offset, segment) pairs in the table at MZ_HEADER_BYTES
    uint16_t header_paragraphs = 0;     // header and table, in 16-byte paragraphs
    uint16_t min_extra_paragraphs = 0;  // memory the program needs past its image
    uint16_t max_extra_paragraphs = 0;  // memory it would take past its image
    uint16_t ss = 0;                    // the stack, relative to the image's start
    uint16_t sp = 0;
    uint16_t cs = 0;  // the entry point, relative to the image's start
    uint16_t ip = 0;
};

// Writes the header for `layout` (checksum 0, no overlay).
void write_mz_header(std::span<uint8_t, MZ_HEADER_BYTES> out, const MzLayout& layout);

}  // namespace zarn
