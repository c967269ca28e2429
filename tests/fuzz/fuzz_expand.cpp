// Any bytes as an archive: the decoder must neither crash nor read or write
// out of bounds, and must end (the length is kept small). Both paths (the
// fastest this processor runs and the portable one) must decode exactly as
// the plain decoder does: the same bytes, ticks and status.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "archive/archive_decoder.h"
#include "tests/support/plain_archive_decoder.h"

namespace {

struct Run {
    zarn::ExpandStatus status;
    std::vector<uint8_t> output;
    std::vector<uint32_t> ticks;
};

Run expand(const uint8_t* stream, size_t size, uint32_t length, zarn::DecoderPath path) {
    std::FILE* in = size > 0 ? fmemopen(const_cast<uint8_t*>(stream), size, "rb") : std::fopen("/dev/null", "rb");
    char* decoded = nullptr;
    size_t decoded_size = 0;
    std::FILE* out = open_memstream(&decoded, &decoded_size);
    if (in == nullptr || out == nullptr) __builtin_trap();
    Run run;
    run.status = zarn::expand_archive(
        in, out, length,
        [](void* context, uint32_t count) {
            auto* ticks = static_cast<std::vector<uint32_t>*>(context);
            const uint32_t previous = ticks->empty() ? 0 : ticks->back();
            if (count <= previous || count - previous > 60) __builtin_trap();
            ticks->push_back(count);
        },
        &run.ticks, path);
    std::fclose(out);
    std::fclose(in);
    run.output.assign(decoded, decoded + decoded_size);
    std::free(decoded);
    return run;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 4) return 0;
    const uint32_t length = (data[0] | data[1] << 8 | data[2] << 16) & 0xFFFFF;
    const auto expected = zarn::test::plain_expand(std::span(data + 4, size - 4), length);
    for (zarn::DecoderPath path : {zarn::DecoderPath::fastest, zarn::DecoderPath::portable}) {
        const Run run = expand(data + 4, size - 4, length, path);
        if (run.status != expected.status || run.output != expected.output || run.ticks != expected.ticks) {
            __builtin_trap();
        }
    }
    return 0;
}
