// Any bytes packed and expanded again come back unchanged, on both paths
// (the fastest this processor runs and the portable one).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <span>

#include "archive/archive_decoder.h"
#include "tools/packer/lzari_packer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const auto archive = zarn::pack_archive(std::span(data, size));
    if (archive.size() < 4) __builtin_trap();
    for (zarn::DecoderPath path : {zarn::DecoderPath::fastest, zarn::DecoderPath::portable}) {
        std::FILE* in = archive.size() > 4
                            ? fmemopen(const_cast<uint8_t*>(archive.data() + 4), archive.size() - 4, "rb")
                            : std::fopen("/dev/null", "rb");
        char* decoded = nullptr;
        size_t decoded_size = 0;
        std::FILE* out = open_memstream(&decoded, &decoded_size);
        if (in == nullptr || out == nullptr) __builtin_trap();
        const auto status = zarn::expand_archive(in, out, static_cast<uint32_t>(size), nullptr, nullptr, path);
        std::fclose(out);
        std::fclose(in);
        if (status != zarn::ExpandStatus::ok || decoded_size != size ||
            (size > 0 && std::memcmp(decoded, data, size) != 0)) {
            __builtin_trap();
        }
        std::free(decoded);
    }
    return 0;
}
