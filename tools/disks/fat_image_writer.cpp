#include "tools/disks/fat_image_writer.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "base/byte_order.h"
#include "platform/dos/ascii_case.h"
#include "tools/disks/disk_layout.h"

namespace zarn {

namespace {

constexpr uint32_t SECTORS_PER_FAT = 9;
constexpr uint32_t FAT_COUNT = 2;
constexpr uint32_t RESERVED_SECTORS = 1;
constexpr uint32_t ROOT_SECTOR = RESERVED_SECTORS + FAT_COUNT * SECTORS_PER_FAT;
constexpr uint32_t ENTRY_BYTES = 32;
constexpr uint8_t MEDIA = 0xF0;
constexpr uint16_t END_OF_CHAIN = 0xFFF;
constexpr uint8_t ATTRIBUTE_VOLUME_LABEL = 0x08;
constexpr uint8_t ATTRIBUTE_ARCHIVE = 0x20;

static_assert(FLOPPY_DATA_SECTOR == ROOT_SECTOR + FLOPPY_ROOT_ENTRIES * ENTRY_BYTES / FLOPPY_SECTOR_BYTES);
static_assert(FLOPPY_IMAGE_BYTES == 1'474'560);
// The disk layout counts a disk's room in clusters of this floppy.
static_assert(CLUSTER_BYTES == FLOPPY_SECTOR_BYTES);
static_assert(FLOPPY_BYTES == uint64_t{FLOPPY_DATA_CLUSTERS} * FLOPPY_SECTOR_BYTES);
// Every cluster has its 12-bit entry in one FAT, after the two reserved ones.
static_assert((FLOPPY_DATA_CLUSTERS + 2) * 3 / 2 + 1 <= SECTORS_PER_FAT * FLOPPY_SECTOR_BYTES);

// Boot code, at offset 0x3E where the jump lands: prints MESSAGE through
// the BIOS, waits for a key and asks the BIOS to boot again.
//
//   cli; xor ax,ax; mov ds,ax; mov ss,ax; mov sp,0x7C00; sti
//   mov si,0x7C00+0x61; cld
//   next: lodsb; test al,al; jz done
//         mov ah,0x0E; mov bx,7; int 0x10; jmp next
//   done: xor ax,ax; int 0x16; int 0x19
constexpr uint8_t BOOT_CODE[] = {
    0xFA, 0x31, 0xC0, 0x8E, 0xD8, 0x8E, 0xD0, 0xBC, 0x00, 0x7C, 0xFB, 0xBE, 0x61, 0x7C, 0xFC,
    0xAC, 0x84, 0xC0, 0x74, 0x09, 0xB4, 0x0E, 0xBB, 0x07, 0x00, 0xCD, 0x10, 0xEB, 0xF2,
    0x31, 0xC0, 0xCD, 0x16, 0xCD, 0x19,
};
constexpr size_t BOOT_CODE_AT = 0x3E;
constexpr size_t MESSAGE_AT = BOOT_CODE_AT + sizeof(BOOT_CODE);
static_assert(MESSAGE_AT == 0x61);
constexpr char MESSAGE[] = "\r\nThis is not a system disk: it is a Zarn install disk.\r\n"
                           "Remove it and press any key to start again.\r\n";
static_assert(MESSAGE_AT + sizeof(MESSAGE) <= 510);

// Characters DOS takes in a file name besides capitals and digits.
bool name_char(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || std::string_view("!#$%&'()-@^_`{}~").find(c) !=
                                                                    std::string_view::npos;
}

// "NAME.EXT" as the 11 bytes of a directory entry, space-padded; false when
// it is no 8.3 name in capitals.
bool entry_name(std::string_view name, std::array<uint8_t, 11>& out) {
    const size_t dot = name.find('.');
    const std::string_view base = name.substr(0, dot);
    const std::string_view ext = dot == std::string_view::npos ? std::string_view() : name.substr(dot + 1);
    if (base.empty() || base.size() > 8 || ext.size() > 3) return false;
    if (dot != std::string_view::npos && ext.empty()) return false;
    if (!std::all_of(base.begin(), base.end(), name_char) || !std::all_of(ext.begin(), ext.end(), name_char))
        return false;
    out.fill(' ');
    std::copy(base.begin(), base.end(), out.begin());
    std::copy(ext.begin(), ext.end(), out.begin() + 8);
    return true;
}

bool label_name(std::string_view label, std::array<uint8_t, 11>& out) {
    if (label.size() > 11 || label.starts_with(' ')) return false;
    if (!std::all_of(label.begin(), label.end(), [](char c) { return c == ' ' || name_char(c); })) return false;
    out.fill(' ');
    std::copy(label.begin(), label.end(), out.begin());
    return true;
}

// FNV-1a: the volume serial, from the label and every file's name and bytes.
uint32_t hash(uint32_t h, std::span<const uint8_t> bytes) {
    for (uint8_t b : bytes) h = (h ^ b) * 16777619u;
    return h;
}

void set_fat_entry(uint8_t* fat, uint32_t cluster, uint16_t value) {
    uint8_t* p = fat + cluster * 3 / 2;
    if (cluster % 2 == 0) {
        p[0] = static_cast<uint8_t>(value);
        p[1] = static_cast<uint8_t>((p[1] & 0xF0) | (value >> 8 & 0x0F));
    } else {
        p[0] = static_cast<uint8_t>((p[0] & 0x0F) | (value << 4 & 0xF0));
        p[1] = static_cast<uint8_t>(value >> 4);
    }
}

void write_boot_sector(uint8_t* boot, uint32_t serial, const std::array<uint8_t, 11>& label) {
    boot[0] = 0xEB;  // jmp short BOOT_CODE_AT; nop
    boot[1] = BOOT_CODE_AT - 2;
    boot[2] = 0x90;
    std::memcpy(boot + 3, FLOPPY_OEM_NAME.data(), 8);
    store_le16(boot + 11, FLOPPY_SECTOR_BYTES);
    boot[13] = 1;  // sectors a cluster
    store_le16(boot + 14, RESERVED_SECTORS);
    boot[16] = FAT_COUNT;
    store_le16(boot + 17, FLOPPY_ROOT_ENTRIES);
    store_le16(boot + 19, FLOPPY_SECTORS);
    boot[21] = MEDIA;
    store_le16(boot + 22, SECTORS_PER_FAT);
    store_le16(boot + 24, 18);  // sectors a track
    store_le16(boot + 26, 2);   // heads
    // Hidden sectors and the 32-bit sector count stay 0; drive 0 is A.
    boot[38] = 0x29;  // the serial, label and type follow
    store_le32(boot + 39, serial);
    // A disk without a label says so, as DOS's FORMAT writes it.
    const bool unlabelled = std::all_of(label.begin(), label.end(), [](uint8_t c) { return c == ' '; });
    if (unlabelled) {
        std::memcpy(boot + 43, "NO NAME    ", 11);
    } else {
        std::copy(label.begin(), label.end(), boot + 43);
    }
    std::memcpy(boot + 54, "FAT12   ", 8);
    std::copy(std::begin(BOOT_CODE), std::end(BOOT_CODE), boot + BOOT_CODE_AT);
    std::memcpy(boot + MESSAGE_AT, MESSAGE, sizeof(MESSAGE));
    boot[510] = 0x55;
    boot[511] = 0xAA;
}

void write_entry(uint8_t* e, const std::array<uint8_t, 11>& name, uint8_t attributes, uint16_t first_cluster,
                 uint32_t size) {
    std::copy(name.begin(), name.end(), e);
    e[11] = attributes;
    store_le16(e + 22, FLOPPY_FILE_TIME);
    store_le16(e + 24, FLOPPY_FILE_DATE);
    store_le16(e + 26, first_cluster);
    store_le32(e + 28, size);
}

}  // namespace

std::string floppy_name(std::string_view host_name) { return host::to_ascii_upper(host_name); }

FloppyImage make_floppy_image(std::span<const FloppyFile> files, std::string_view label) {
    FloppyImage image;
    std::array<uint8_t, 11> label_bytes{};
    if (!label_name(label, label_bytes)) {
        image.error = "\"" + std::string(label) + "\" is no volume label";
        return image;
    }
    const bool has_label = !label.empty();
    if (files.size() + (has_label ? 1 : 0) > FLOPPY_ROOT_ENTRIES) {
        image.error = "more files than a floppy's root directory holds";
        return image;
    }
    std::vector<std::array<uint8_t, 11>> names(files.size());
    uint64_t clusters = 0;
    for (size_t i = 0; i < files.size(); ++i) {
        if (!entry_name(files[i].name, names[i])) {
            image.error = "\"" + std::string(files[i].name) + "\" is no DOS file name";
            return image;
        }
        if (std::find(names.begin(), names.begin() + static_cast<std::ptrdiff_t>(i), names[i]) !=
            names.begin() + static_cast<std::ptrdiff_t>(i)) {
            image.error = std::string(files[i].name) + " is there twice";
            return image;
        }
        clusters += (files[i].bytes.size() + FLOPPY_SECTOR_BYTES - 1) / FLOPPY_SECTOR_BYTES;
    }
    if (clusters > FLOPPY_DATA_CLUSTERS) {
        image.error = "the files need " + std::to_string(clusters) + " clusters, more than the " +
                      std::to_string(FLOPPY_DATA_CLUSTERS) + " of a floppy";
        return image;
    }

    std::vector<uint8_t>& bytes = image.bytes;
    bytes.assign(FLOPPY_IMAGE_BYTES, 0);
    uint8_t* fat = bytes.data() + RESERVED_SECTORS * FLOPPY_SECTOR_BYTES;
    uint8_t* root = bytes.data() + ROOT_SECTOR * FLOPPY_SECTOR_BYTES;
    uint8_t* data = bytes.data() + uint64_t{FLOPPY_DATA_SECTOR} * FLOPPY_SECTOR_BYTES;

    set_fat_entry(fat, 0, 0xF00 | MEDIA);
    set_fat_entry(fat, 1, END_OF_CHAIN);
    uint32_t serial = hash(2166136261u, label_bytes);
    uint8_t* entry = root;
    if (has_label) {
        write_entry(entry, label_bytes, ATTRIBUTE_VOLUME_LABEL, 0, 0);
        entry += ENTRY_BYTES;
    }
    uint32_t next_cluster = 2;
    for (size_t i = 0; i < files.size(); ++i) {
        const std::span<const uint8_t> content = files[i].bytes;
        const uint32_t count = static_cast<uint32_t>((content.size() + FLOPPY_SECTOR_BYTES - 1) / FLOPPY_SECTOR_BYTES);
        // An empty file has no clusters and first cluster 0.
        const uint32_t first = count == 0 ? 0 : next_cluster;
        for (uint32_t c = 0; c < count; ++c) {
            const uint32_t cluster = next_cluster + c;
            set_fat_entry(fat, cluster, c + 1 == count ? END_OF_CHAIN : static_cast<uint16_t>(cluster + 1));
        }
        std::copy(content.begin(), content.end(), data + uint64_t{next_cluster - 2} * FLOPPY_SECTOR_BYTES);
        write_entry(entry, names[i], ATTRIBUTE_ARCHIVE, static_cast<uint16_t>(first), static_cast<uint32_t>(content.size()));
        entry += ENTRY_BYTES;
        next_cluster += count;
        serial = hash(hash(serial, names[i]), content);
    }
    std::copy_n(fat, SECTORS_PER_FAT * FLOPPY_SECTOR_BYTES, fat + SECTORS_PER_FAT * FLOPPY_SECTOR_BYTES);
    write_boot_sector(bytes.data(), serial, label_bytes);
    return image;
}

}  // namespace zarn
