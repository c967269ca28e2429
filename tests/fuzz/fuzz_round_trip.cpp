// Any bytes packed, by either mode of the packer, and expanded again come
// back unchanged, on both paths (the fastest this processor runs and the
// portable one), the length taken from the archive's own length field; the
// best mode's archive is never larger than the fast one's.
#include <algorithm>
#include <cstdint>
#include <span>

#include "archive/archive_decoder.h"
#include "tests/support/archive_test_support.h"
#include "tools/packer/lzari_packer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    size_t sizes[2] = {};
    for (const zarn::PackMode mode : {zarn::PackMode::fast, zarn::PackMode::best}) {
        const auto archive = zarn::pack_archive(std::span(data, size), mode);
        if (archive.size() < 4) __builtin_trap();
        sizes[mode == zarn::PackMode::best ? 1 : 0] = archive.size();
        for (zarn::DecoderPath path : zarn::test::BOTH_PATHS) {
            const auto run = zarn::test::expand_whole(archive, path);
            if (run.status != zarn::ExpandStatus::ok ||
                !std::equal(run.output.begin(), run.output.end(), data, data + size)) {
                __builtin_trap();
            }
        }
    }
    if (sizes[1] > sizes[0]) __builtin_trap();
    return 0;
}
