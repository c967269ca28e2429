// Any bytes as an archive: the decoder must neither crash nor read or write
// out of bounds, and must end (the length is kept small).
#include <cstdint>
#include <cstdio>

#include "archive/archive_decoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 4) return 0;
    const uint32_t length = (data[0] | data[1] << 8 | data[2] << 16) & 0xFFFFF;
    std::FILE* in = size > 4 ? fmemopen(const_cast<uint8_t*>(data + 4), size - 4, "rb")
                             : std::fopen("/dev/null", "rb");
    std::FILE* out = std::fopen("/dev/null", "wb");
    if (in == nullptr || out == nullptr) __builtin_trap();
    uint32_t last = 0;
    zarn::expand_archive(
        in, out, length,
        [](void* context, uint32_t count) {
            auto* previous = static_cast<uint32_t*>(context);
            if (count <= *previous || count - *previous > 60) __builtin_trap();
            *previous = count;
        },
        &last);
    std::fclose(out);
    std::fclose(in);
    return 0;
}
