// Little-endian 16- and 32-bit numbers in byte buffers, least significant
// byte first, as DOS and the PC keep them on disk: FAT boot sectors and
// directory entries, DOS executable headers, an archive's length field.
// The caller sees to it that the 2 or 4 bytes are there.
#pragma once

#include <cstdint>

namespace zarn {

constexpr uint16_t load_le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

constexpr uint32_t load_le32(const uint8_t* p) { return uint32_t{load_le16(p)} | uint32_t{load_le16(p + 2)} << 16; }

constexpr void store_le16(uint8_t* p, uint16_t value) {
    p[0] = static_cast<uint8_t>(value);
    p[1] = static_cast<uint8_t>(value >> 8);
}

constexpr void store_le32(uint8_t* p, uint32_t value) {
    store_le16(p, static_cast<uint16_t>(value));
    store_le16(p + 2, static_cast<uint16_t>(value >> 16));
}

}  // namespace zarn
