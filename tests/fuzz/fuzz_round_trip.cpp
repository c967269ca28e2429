// Any bytes packed and expanded again come back unchanged, on both paths
// (the fastest this processor runs and the portable one), the length taken
// from the archive's own length field.
#include <algorithm>
#include <cstdint>
#include <span>

#include "archive/archive_decoder.h"
#include "tests/support/archive_test_support.h"
#include "tools/packer/lzari_packer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const auto archive = zarn::pack_archive(std::span(data, size));
    if (archive.size() < 4) __builtin_trap();
    for (zarn::DecoderPath path : zarn::test::BOTH_PATHS) {
        const auto run = zarn::test::expand_whole(archive, path);
        if (run.status != zarn::ExpandStatus::ok ||
            !std::equal(run.output.begin(), run.output.end(), data, data + size)) {
            __builtin_trap();
        }
    }
    return 0;
}
