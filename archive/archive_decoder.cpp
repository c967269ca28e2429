/*
 * Picks the AVX2 or the portable expansion from the caller's path and a choice made once per
 * process, then hands the whole stream to it.
 */
#include "archive/archive_decoder.h"

#include <cstdlib>
#include <cstring>

#include "archive/detail/expand_loop.h"

namespace zarn {

namespace {

bool avx2_chosen() {
#if defined(ZARN_HAVE_AVX2_OPS)
    // Only the exact value 1 forces the portable path; with another value or none, the processor
    // check decides.
    const char* portable = std::getenv("ZARN_PORTABLE_DECODER");
    if (portable != nullptr && std::strcmp(portable, "1") == 0) return false;
    return processor_runs_avx2();
#else
    return false;
#endif
}

}  // namespace

bool uses_avx2(DecoderPath path) {
    static const bool avx2 = avx2_chosen();
    return path == DecoderPath::fastest && avx2;
}

ExpandStatus expand_archive(std::FILE* archive, std::FILE* output, uint32_t length, ProgressWatch watch,
                            DecoderPath path) {
    if (length == 0) return ExpandStatus::ok;
#if defined(ZARN_HAVE_AVX2_OPS)
    if (uses_avx2(path)) return detail::expand_avx2(archive, output, length, watch);
#endif
    return detail::expand_portable(archive, output, length, watch);
}

}  // namespace zarn
