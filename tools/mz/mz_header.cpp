/*
 * Stores the fixed header fields at their byte offsets, low byte first, splitting the file length
 * into a page count and a last-page remainder.
 */
#include "tools/mz/mz_header.h"

#include "base/byte_order.h"

namespace zarn {

void write_mz_header(std::span<uint8_t, MZ_HEADER_BYTES> out, const MzLayout& layout) {
    uint8_t* h = out.data();
    h[0] = 'M';
    h[1] = 'Z';
    // A length of 1025 gives 1 here and 3 pages below; 1024 gives 0, which means a full last page,
    // and 2 pages.
    store_le16(h + 0x02, static_cast<uint16_t>(layout.file_bytes % 512));          // bytes in the last page
    store_le16(h + 0x04, static_cast<uint16_t>((layout.file_bytes + 511) / 512));  // pages
    store_le16(h + 0x06, layout.relocations);
    store_le16(h + 0x08, layout.header_paragraphs);
    store_le16(h + 0x0A, layout.min_extra_paragraphs);
    store_le16(h + 0x0C, layout.max_extra_paragraphs);
    store_le16(h + 0x0E, layout.ss);
    store_le16(h + 0x10, layout.sp);
    store_le16(h + 0x12, 0);  // checksum
    store_le16(h + 0x14, layout.ip);
    store_le16(h + 0x16, layout.cs);
    store_le16(h + 0x18, static_cast<uint16_t>(MZ_HEADER_BYTES));  // relocation table offset
    store_le16(h + 0x1A, 0);                                       // overlay
}

}  // namespace zarn
