/*
 * Builds a whole floppy image in one memory buffer, in two passes over the files. The first pass
 * only checks: it packs the names into directory form, looks for duplicates and adds up clusters,
 * so any error is returned before a byte of the image exists. The second lays down FAT chains,
 * file data and root entries together, moving one cluster counter and one entry pointer forward. A
 * running hash collects the label, names and contents on the way, which is why the second FAT and
 * the boot sector, which carries the hash as its serial, come last.
 */
#include "tools/disks/fat_image_writer.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "base/byte_order.h"
#include "platform/dos/ascii_case.h"
#include "platform/dos/fat_format.h"
#include "tools/disks/disk_layout.h"

namespace zarn {

namespace {

constexpr uint32_t SECTORS_PER_FAT = 9;
constexpr uint32_t FAT_COUNT = 2;
constexpr uint32_t RESERVED_SECTORS = 1;
// 1 + 2 * 9 = 19; the root directory's 14 sectors then end at sector 33, where the data starts.
constexpr uint32_t ROOT_SECTOR = RESERVED_SECTORS + FAT_COUNT * SECTORS_PER_FAT;
constexpr uint8_t MEDIA = 0xF0;

using host::DIRECTORY_ENTRY_BYTES;
using host::ENTRY_BASE_BYTES;
using host::ENTRY_EXTENSION_BYTES;
using host::ENTRY_NAME_BYTES;
using host::FAT12_END_OF_CHAIN;
using EntryName = std::array<uint8_t, ENTRY_NAME_BYTES>;

static_assert(FLOPPY_DATA_SECTOR == ROOT_SECTOR + FLOPPY_ROOT_ENTRIES * DIRECTORY_ENTRY_BYTES / FLOPPY_SECTOR_BYTES);
static_assert(FLOPPY_SECTOR_BYTES == host::BOOT_SECTOR_BYTES);
static_assert(FLOPPY_IMAGE_BYTES == 1'474'560);
// The disk layout counts a disk's room in clusters of this floppy.
static_assert(CLUSTER_BYTES == FLOPPY_SECTOR_BYTES);
// Ties the planner's limit to the image: 2847 clusters of 512 bytes are 1,457,664 bytes. If the
// two drifted apart, a layout that passed planning could be refused here.
static_assert(DISK_ROOM_BYTES == uint64_t{FLOPPY_DATA_CLUSTERS} * FLOPPY_SECTOR_BYTES);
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
    0xFA, 0x31, 0xC0, 0x8E, 0xD8, 0x8E, 0xD0, 0xBC, 0x00, 0x7C, 0xFB, 0xBE, 0x61, 0x7C, 0xFC, 0xAC, 0x84, 0xC0,
    0x74, 0x09, 0xB4, 0x0E, 0xBB, 0x07, 0x00, 0xCD, 0x10, 0xEB, 0xF2, 0x31, 0xC0, 0xCD, 0x16, 0xCD, 0x19,
};
constexpr size_t BOOT_CODE_AT = 0x3E;
constexpr size_t MESSAGE_AT = BOOT_CODE_AT + sizeof(BOOT_CODE);
// The boot code holds the message's address as a literal, 0x7C00 + 0x61. A change in the code's
// length moves the message, so the operand bytes 0x61, 0x7C must change with it.
static_assert(MESSAGE_AT == 0x61);
// Kept as a char array because sizeof then counts the terminating zero, the byte at which the boot
// code's loop stops.
constexpr char MESSAGE[] =
    "\r\nThis is not a system disk: it is a Zarn install disk.\r\n"
    "Remove it and press any key to start again.\r\n";
static_assert(MESSAGE_AT + sizeof(MESSAGE) <= host::BOOT_SIGNATURE);

// "NAME.EXT" as the 11 bytes of a directory entry, space-padded; false when
// it is no 8.3 name in capitals.
bool entry_name(std::string_view name, EntryName& out) {
    const size_t dot = name.find('.');
    const std::string_view base = name.substr(0, dot);
    const std::string_view ext = dot == std::string_view::npos ? std::string_view() : name.substr(dot + 1);
    // "_.QX1" splits into "_" and "QX1" and becomes "_", seven spaces, "QX1"; the dot itself is
    // not stored.
    if (base.empty() || base.size() > ENTRY_BASE_BYTES || ext.size() > ENTRY_EXTENSION_BYTES) return false;
    // "NAME." would pack to the same 11 bytes as "NAME", so a dot with nothing after it is
    // refused.
    if (dot != std::string_view::npos && ext.empty()) return false;
    if (!std::all_of(base.begin(), base.end(), host::written_in_name) ||
        !std::all_of(ext.begin(), ext.end(), host::written_in_name))
        return false;
    out.fill(' ');
    std::copy(base.begin(), base.end(), out.begin());
    std::copy(ext.begin(), ext.end(), out.begin() + ENTRY_BASE_BYTES);
    return true;
}

bool label_name(std::string_view label, EntryName& out) {
    // An empty label passes and leaves 11 spaces. As a leading space is refused, all spaces can
    // only mean that there is no label, which write_boot_sector relies on.
    if (label.size() > ENTRY_NAME_BYTES || label.starts_with(' ')) return false;
    if (!std::all_of(label.begin(), label.end(), [](char c) { return c == ' ' || host::written_in_name(c); }))
        return false;
    out.fill(' ');
    std::copy(label.begin(), label.end(), out.begin());
    return true;
}

// FNV-1a: the volume serial, from the label and every file's name and bytes.
uint32_t hash(uint32_t h, std::span<const uint8_t> bytes) {
    for (uint8_t b : bytes) h = (h ^ b) * 16777619u;
    return h;
}

void write_boot_sector(uint8_t* boot, uint32_t serial, const EntryName& label) {
    using namespace host;
    boot[BOOT_JUMP] = 0xEB;  // jmp short BOOT_CODE_AT; nop
    // The displacement counts from the end of the two-byte jump: 2 + 0x3C = 0x3E.
    boot[BOOT_JUMP + 1] = BOOT_CODE_AT - 2;
    boot[BOOT_JUMP + 2] = 0x90;
    // image_set_writer.cpp reads this name back to recognise an earlier image, so the two must
    // agree on its place and text.
    std::memcpy(boot + BOOT_OEM_NAME, FLOPPY_OEM_NAME.data(), 8);
    store_le16(boot + BOOT_BYTES_PER_SECTOR, FLOPPY_SECTOR_BYTES);
    boot[BOOT_SECTORS_PER_CLUSTER] = 1;
    store_le16(boot + BOOT_RESERVED_SECTORS, RESERVED_SECTORS);
    boot[BOOT_FAT_COUNT] = FAT_COUNT;
    store_le16(boot + BOOT_ROOT_ENTRIES, FLOPPY_ROOT_ENTRIES);
    store_le16(boot + BOOT_TOTAL_SECTORS_16, FLOPPY_SECTORS);
    boot[BOOT_MEDIA] = MEDIA;
    store_le16(boot + BOOT_SECTORS_PER_FAT, SECTORS_PER_FAT);
    store_le16(boot + BOOT_SECTORS_PER_TRACK, 18);
    store_le16(boot + BOOT_HEADS, 2);
    // Hidden sectors and the 32-bit sector count stay 0; drive 0 is A.
    boot[BOOT_EXTENDED_SIGNATURE] = BOOT_EXTENDED_MARK;  // the serial, label and type follow
    store_le32(boot + BOOT_SERIAL, serial);
    // A disk without a label says so, as DOS's FORMAT writes it.
    const bool unlabelled = std::all_of(label.begin(), label.end(), [](uint8_t c) { return c == ' '; });
    if (unlabelled) {
        std::memcpy(boot + BOOT_LABEL, "NO NAME    ", ENTRY_NAME_BYTES);
    } else {
        std::copy(label.begin(), label.end(), boot + BOOT_LABEL);
    }
    std::memcpy(boot + BOOT_FILE_SYSTEM_TYPE, "FAT12   ", 8);
    std::copy(std::begin(BOOT_CODE), std::end(BOOT_CODE), boot + BOOT_CODE_AT);
    std::memcpy(boot + MESSAGE_AT, MESSAGE, sizeof(MESSAGE));
    boot[BOOT_SIGNATURE] = 0x55;
    boot[BOOT_SIGNATURE + 1] = 0xAA;
}

// Sets only these fields; the entry's other bytes keep the zeros the image was filled with, so e
// must point into a cleared root directory.
void write_entry(uint8_t* e, const EntryName& name, uint8_t attributes, uint16_t first_cluster, uint32_t size) {
    using namespace host;
    std::copy(name.begin(), name.end(), e + ENTRY_NAME);
    e[ENTRY_ATTRIBUTES] = attributes;
    store_le16(e + ENTRY_TIME, FLOPPY_FILE_TIME);
    store_le16(e + ENTRY_DATE, FLOPPY_FILE_DATE);
    store_le16(e + ENTRY_FIRST_CLUSTER, first_cluster);
    store_le32(e + ENTRY_SIZE, size);
}

}  // namespace

std::string floppy_name(std::string_view host_name) { return host::to_ascii_upper(host_name); }

FloppyImage make_floppy_image(std::span<const FloppyFile> files, std::string_view label) {
    FloppyImage image;
    EntryName label_bytes{};
    if (!label_name(label, label_bytes)) {
        image.error = "\"" + std::string(label) + "\" is no volume label";
        return image;
    }
    const bool has_label = !label.empty();
    // The label takes a root entry of its own, leaving 223 for files instead of 224.
    if (files.size() + (has_label ? 1 : 0) > FLOPPY_ROOT_ENTRIES) {
        image.error = "more files than a floppy's root directory holds";
        return image;
    }
    std::vector<EntryName> names(files.size());
    uint64_t clusters = 0;
    for (size_t i = 0; i < files.size(); ++i) {
        if (!entry_name(files[i].name, names[i])) {
            image.error = "\"" + std::string(files[i].name) + "\" is no DOS file name";
            return image;
        }
        // Searches only the names before i, since names[i] is already filled in and would find
        // itself. Comparing the packed form compares what the directory will hold.
        if (std::find(names.begin(), names.begin() + static_cast<std::ptrdiff_t>(i), names[i]) !=
            names.begin() + static_cast<std::ptrdiff_t>(i)) {
            image.error = std::string(files[i].name) + " is there twice";
            return image;
        }
        // Rounds up to whole clusters: 513 bytes take 2, 512 take 1 and an empty file none.
        clusters += (files[i].bytes.size() + FLOPPY_SECTOR_BYTES - 1) / FLOPPY_SECTOR_BYTES;
    }
    if (clusters > FLOPPY_DATA_CLUSTERS) {
        image.error = "the files need " + std::to_string(clusters) + " clusters, more than the " +
                      std::to_string(FLOPPY_DATA_CLUSTERS) + " of a floppy";
        return image;
    }

    std::vector<uint8_t>& bytes = image.value;
    // The zeros matter: a zero FAT entry is a free cluster, a root entry starting with zero ends
    // the directory, and the tail of a file's last cluster stays zero.
    bytes.assign(FLOPPY_IMAGE_BYTES, 0);
    uint8_t* fat = bytes.data() + RESERVED_SECTORS * FLOPPY_SECTOR_BYTES;
    uint8_t* root = bytes.data() + ROOT_SECTOR * FLOPPY_SECTOR_BYTES;
    uint8_t* data = bytes.data() + uint64_t{FLOPPY_DATA_SECTOR} * FLOPPY_SECTOR_BYTES;

    // Entry 0 repeats the media byte in its low 8 bits, 0xFF0 here, and has to match the one in
    // the boot sector.
    host::set_fat12_entry(fat, 0, 0xF00 | MEDIA);
    host::set_fat12_entry(fat, 1, FAT12_END_OF_CHAIN);
    uint32_t serial = hash(2166136261u, label_bytes);
    uint8_t* entry = root;
    if (has_label) {
        write_entry(entry, label_bytes, host::FAT_VOLUME_LABEL, 0, 0);
        entry += DIRECTORY_ENTRY_BYTES;
    }
    uint32_t next_cluster = host::FIRST_DATA_CLUSTER;
    for (size_t i = 0; i < files.size(); ++i) {
        const std::span<const uint8_t> content = files[i].bytes;
        const uint32_t count = static_cast<uint32_t>((content.size() + FLOPPY_SECTOR_BYTES - 1) / FLOPPY_SECTOR_BYTES);
        // An empty file has no clusters and first cluster 0.
        const uint32_t first = count == 0 ? 0 : next_cluster;
        for (uint32_t c = 0; c < count; ++c) {
            const uint32_t cluster = next_cluster + c;
            // A first file of 1,200 bytes takes clusters 2, 3 and 4, whose entries become 3, 4 and
            // end of chain.
            const uint16_t next = c + 1 == count ? FAT12_END_OF_CHAIN : static_cast<uint16_t>(cluster + 1);
            host::set_fat12_entry(fat, cluster, next);
        }
        // Cluster numbers start at FIRST_DATA_CLUSTER, so that much comes off to find the place in
        // the data area.
        std::copy(content.begin(), content.end(),
                  data + uint64_t{next_cluster - host::FIRST_DATA_CLUSTER} * FLOPPY_SECTOR_BYTES);
        // The cluster total checked above keeps first within 16 bits and the size within 32.
        write_entry(entry, names[i], host::FAT_ARCHIVE, static_cast<uint16_t>(first),
                    static_cast<uint32_t>(content.size()));
        entry += DIRECTORY_ENTRY_BYTES;
        next_cluster += count;
        serial = hash(hash(serial, names[i]), content);
    }
    // Copied only now, when every chain is in the first FAT; an entry set later would be missing
    // from the second.
    std::copy_n(fat, SECTORS_PER_FAT * FLOPPY_SECTOR_BYTES, fat + SECTORS_PER_FAT * FLOPPY_SECTOR_BYTES);
    write_boot_sector(bytes.data(), serial, label_bytes);
    return image;
}

}  // namespace zarn
