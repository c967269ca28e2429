#include "tools/disks/dos_stub.h"

#include <array>
#include <string_view>

namespace zarn {

namespace {

constexpr uint16_t HEADER_BYTES = 32;  // two paragraphs: the 28-byte header, padded

// The code, loaded at CS:0:
//   push cs / pop ds          0E 1F
//   mov dx, MESSAGE           BA 0E 00
//   mov ah, 9 / int 21h       B4 09 CD 21   (print up to '$')
//   mov ax, 4C01h / int 21h   B8 01 4C CD 21   (end with status 1)
constexpr std::array<uint8_t, 14> CODE = {0x0E, 0x1F, 0xBA, 0x0E, 0x00, 0xB4, 0x09,
                                          0xCD, 0x21, 0xB8, 0x01, 0x4C, 0xCD, 0x21};
constexpr std::string_view MESSAGE = "This program runs on the zarn host: start it with dos.\r\n$";

void put16(std::vector<uint8_t>& out, uint32_t v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}

}  // namespace

std::vector<uint8_t> dos_stub_program() {
    const uint32_t image = CODE.size() + MESSAGE.size();
    const uint32_t size = HEADER_BYTES + image;
    std::vector<uint8_t> out = {'M', 'Z'};
    put16(out, size % 512);              // bytes in the last page
    put16(out, (size + 511) / 512);      // pages
    put16(out, 0);                       // relocations
    put16(out, HEADER_BYTES / 16);       // header paragraphs
    put16(out, 0x10);                    // minimum extra paragraphs: 256 bytes of stack
    put16(out, 0x10);                    // maximum extra paragraphs
    put16(out, (image + 15) / 16);       // ss: just after the image
    put16(out, 0x100);                   // sp
    put16(out, 0);                       // checksum
    put16(out, 0);                       // ip
    put16(out, 0);                       // cs
    put16(out, 0x1C);                    // relocation table offset
    put16(out, 0);                       // overlay
    out.resize(HEADER_BYTES, 0);
    out.insert(out.end(), CODE.begin(), CODE.end());
    out.insert(out.end(), MESSAGE.begin(), MESSAGE.end());
    return out;
}

}  // namespace zarn
