// The on-disk format of FAT12 and FAT16 volumes, as the reader of images
// and the writer of floppy images both know it: where the boot sector keeps
// its fields, the layout of a 32-byte directory entry and its attribute
// bits, the FAT's entries and end marks, and the bytes an 8.3 name may hold.
// Offsets are in bytes from the start of the sector or entry; numbers are
// little-endian.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "base/byte_order.h"

namespace zarn::host {

// --- the boot sector -------------------------------------------------------

inline constexpr std::size_t BOOT_SECTOR_BYTES = 512;

// A DOS boot sector opens with a jump over the parameter block (EB xx 90 or
// E9 xx xx), then the maker's name.
inline constexpr std::size_t BOOT_JUMP = 0;
inline constexpr std::size_t BOOT_OEM_NAME = 3;  // 8 bytes
// The BIOS parameter block.
inline constexpr std::size_t BOOT_BYTES_PER_SECTOR = 11;     // 16 bits
inline constexpr std::size_t BOOT_SECTORS_PER_CLUSTER = 13;  // 8 bits
inline constexpr std::size_t BOOT_RESERVED_SECTORS = 14;     // 16 bits
inline constexpr std::size_t BOOT_FAT_COUNT = 16;            // 8 bits
inline constexpr std::size_t BOOT_ROOT_ENTRIES = 17;         // 16 bits
inline constexpr std::size_t BOOT_TOTAL_SECTORS_16 = 19;     // 16 bits; 0: see BOOT_TOTAL_SECTORS_32
inline constexpr std::size_t BOOT_MEDIA = 21;                // 8 bits: F0 or F8..FF
inline constexpr std::size_t BOOT_SECTORS_PER_FAT = 22;      // 16 bits; 0 on FAT32
inline constexpr std::size_t BOOT_SECTORS_PER_TRACK = 24;    // 16 bits
inline constexpr std::size_t BOOT_HEADS = 26;                // 16 bits
inline constexpr std::size_t BOOT_TOTAL_SECTORS_32 = 32;     // 32 bits
// Where FAT32 keeps its 32-bit sectors per FAT (FAT12 and FAT16 keep the
// drive number and the extended signature there).
inline constexpr std::size_t BOOT_FAT32_SECTORS_PER_FAT = 36;
// The extended boot record of FAT12 and FAT16, present when the signature
// byte is BOOT_EXTENDED_MARK.
inline constexpr std::size_t BOOT_EXTENDED_SIGNATURE = 38;
inline constexpr uint8_t BOOT_EXTENDED_MARK = 0x29;
inline constexpr std::size_t BOOT_SERIAL = 39;            // 32 bits
inline constexpr std::size_t BOOT_LABEL = 43;             // 11 bytes
inline constexpr std::size_t BOOT_FILE_SYSTEM_TYPE = 54;  // 8 bytes, "FAT12   "
inline constexpr std::size_t BOOT_SIGNATURE = 510;        // 55 AA

// --- directory entries -----------------------------------------------------

inline constexpr uint32_t DIRECTORY_ENTRY_BYTES = 32;
// The 8.3 name: 8 bytes of name and 3 of extension, padded with spaces.
inline constexpr std::size_t ENTRY_NAME = 0;
inline constexpr std::size_t ENTRY_BASE_BYTES = 8;
inline constexpr std::size_t ENTRY_EXTENSION_BYTES = 3;
inline constexpr std::size_t ENTRY_NAME_BYTES = ENTRY_BASE_BYTES + ENTRY_EXTENSION_BYTES;
inline constexpr std::size_t ENTRY_ATTRIBUTES = 11;     // 8 bits
inline constexpr std::size_t ENTRY_TIME = 22;           // 16 bits, DOS packed time
inline constexpr std::size_t ENTRY_DATE = 24;           // 16 bits, DOS packed date
inline constexpr std::size_t ENTRY_FIRST_CLUSTER = 26;  // 16 bits
inline constexpr std::size_t ENTRY_SIZE = 28;           // 32 bits

// The first name byte: no entries follow, the entry is deleted, or the name
// really begins with 0xE5 (which would read as deleted).
inline constexpr uint8_t ENTRY_END_MARK = 0x00;
inline constexpr uint8_t ENTRY_DELETED = 0xE5;
inline constexpr uint8_t ENTRY_E5_NAME = 0x05;

inline constexpr uint8_t FAT_READ_ONLY = 0x01;
inline constexpr uint8_t FAT_HIDDEN = 0x02;
inline constexpr uint8_t FAT_SYSTEM = 0x04;
inline constexpr uint8_t FAT_VOLUME_LABEL = 0x08;
inline constexpr uint8_t FAT_DIRECTORY = 0x10;
inline constexpr uint8_t FAT_ARCHIVE = 0x20;
// A piece of a long name: these four bits set, under this mask.
inline constexpr uint8_t FAT_LONG_NAME = 0x0F;
inline constexpr uint8_t FAT_LONG_NAME_MASK = 0x3F;

// Bytes DOS never puts in a file name.
constexpr bool forbidden_in_name(uint8_t c) {
    return c < 0x20 || std::string_view("\"*+,./:;<=>?[\\]|").find(static_cast<char>(c)) != std::string_view::npos;
}

// The characters of a name as DOS writes it: printable ASCII that is not
// forbidden, capitals for letters (A-Z, 0-9 and !#$%&'()-@^_`{}~).
constexpr bool written_in_name(char c) {
    return c > ' ' && c < 0x7F && !(c >= 'a' && c <= 'z') && !forbidden_in_name(static_cast<uint8_t>(c));
}

// "NAME.EXT" as DOS has it: 1 to 8 bytes, then optionally "." and 1 to 3
// bytes, none of them forbidden and no spaces. Long names are no short
// names: a disk whose names come from elsewhere (an archive) leaves them
// out, as a volume's long-name entries are left out.
constexpr bool is_short_name(std::string_view name) {
    const std::size_t dot = name.find('.');
    const std::string_view base = name.substr(0, dot);
    const std::string_view ext = dot == std::string_view::npos ? std::string_view() : name.substr(dot + 1);
    if (base.empty() || base.size() > 8 || ext.size() > 3) return false;
    if (dot != std::string_view::npos && ext.empty()) return false;
    for (const std::string_view part : {base, ext})
        for (const char c : part)
            if (c == ' ' || forbidden_in_name(static_cast<uint8_t>(c))) return false;
    return true;
}

// --- the FAT ---------------------------------------------------------------

// Clusters are numbered from 2, the first of the data area; entries 0 and 1
// hold the media descriptor and an end mark.
inline constexpr uint32_t FIRST_DATA_CLUSTER = 2;

// The cluster count decides the type, as DOS decides it: FAT12 below
// FAT12_CLUSTER_LIMIT clusters, FAT16 below FAT16_CLUSTER_LIMIT, FAT32 beyond.
inline constexpr uint32_t FAT12_CLUSTER_LIMIT = 4085;
inline constexpr uint32_t FAT16_CLUSTER_LIMIT = 65525;

// An entry at or above the first end mark ends its chain; writers put the
// last one. 0 marks a free cluster.
inline constexpr uint32_t FAT12_FIRST_END_MARK = 0xFF8;
inline constexpr uint32_t FAT16_FIRST_END_MARK = 0xFFF8;
inline constexpr uint16_t FAT12_END_OF_CHAIN = 0xFFF;
inline constexpr uint32_t FAT_FREE = 0;

// The 12-bit entry of `cluster` in a FAT12 table: two entries share three
// bytes, the even one in the low 12 bits.
constexpr uint16_t fat12_entry(const uint8_t* fat, uint32_t cluster) {
    const uint16_t pair = load_le16(fat + cluster + cluster / 2);
    return (cluster & 1) != 0 ? static_cast<uint16_t>(pair >> 4) : static_cast<uint16_t>(pair & 0x0FFF);
}

// Sets that entry to the low 12 bits of `value`, keeping its neighbour's.
constexpr void set_fat12_entry(uint8_t* fat, uint32_t cluster, uint16_t value) {
    uint8_t* at = fat + cluster + cluster / 2;
    const uint16_t pair = load_le16(at);
    const uint16_t v = value & 0x0FFF;
    store_le16(at, (cluster & 1) != 0 ? static_cast<uint16_t>((pair & 0x000F) | v << 4)
                                      : static_cast<uint16_t>((pair & 0xF000) | v));
}

}  // namespace zarn::host
