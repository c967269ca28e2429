#include "tools/disks/dos_stub.h"

#include <array>
#include <span>
#include <string_view>

#include "tools/mz/mz_header.h"

namespace zarn {

namespace {

constexpr uint16_t HEADER_BYTES = 32;  // two paragraphs: the header, padded
static_assert(HEADER_BYTES >= MZ_HEADER_BYTES);

// The code, loaded at CS:0:
//   push cs / pop ds          0E 1F
//   mov dx, MESSAGE           BA 0E 00
//   mov ah, 9 / int 21h       B4 09 CD 21   (print up to '$')
//   mov ax, 4C01h / int 21h   B8 01 4C CD 21   (end with status 1)
constexpr std::array<uint8_t, 14> CODE = {0x0E, 0x1F, 0xBA, 0x0E, 0x00, 0xB4, 0x09,
                                          0xCD, 0x21, 0xB8, 0x01, 0x4C, 0xCD, 0x21};
constexpr std::string_view MESSAGE = "This program runs on the zarn host: start it with dos.\r\n$";

}  // namespace

std::vector<uint8_t> dos_stub_program() {
    const uint32_t image = CODE.size() + MESSAGE.size();
    const uint32_t size = HEADER_BYTES + image;
    std::vector<uint8_t> out(HEADER_BYTES, 0);
    write_mz_header(std::span(out).first<MZ_HEADER_BYTES>(),
                    {.file_bytes = size,
                     .relocations = 0,
                     .header_paragraphs = HEADER_BYTES / 16,
                     .min_extra_paragraphs = 0x10,  // 256 bytes of stack
                     .max_extra_paragraphs = 0x10,
                     .ss = static_cast<uint16_t>((image + 15) / 16),  // just after the image
                     .sp = 0x100});
    out.insert(out.end(), CODE.begin(), CODE.end());
    out.insert(out.end(), MESSAGE.begin(), MESSAGE.end());
    return out;
}

}  // namespace zarn
