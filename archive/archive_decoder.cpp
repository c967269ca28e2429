#include "archive/archive_decoder.h"

#include <cstdlib>
#if defined(__x86_64__)
#include <cpuid.h>
#endif
#include <cstring>

#include "archive/expand_loop.h"

namespace zarn {

#if defined(ZARN_HAVE_AVX2_OPS)
bool processor_runs_avx2() {
    static const bool runs = [] {
        __builtin_cpu_init();
        // LZCNT: CPUID 0x80000001, ECX bit 5 (not a name every compiler's
        // __builtin_cpu_supports knows).
        unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
        const bool lzcnt = __get_cpuid(0x80000001u, &eax, &ebx, &ecx, &edx) != 0 && (ecx & (1u << 5)) != 0;
        return lzcnt && __builtin_cpu_supports("avx2") && __builtin_cpu_supports("popcnt") &&
               __builtin_cpu_supports("bmi") && __builtin_cpu_supports("bmi2");
    }();
    return runs;
}
#endif

namespace {

bool avx2_chosen() {
#if defined(ZARN_HAVE_AVX2_OPS)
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

void BitReader::refill_slowly() {
    while (filled < 56) {
        if (next == end) fill_input();
        window |= uint64_t{input[next++]} << (56 - filled);
        filled += 8;
    }
}

void BitReader::fill_input() {
    input_start += next;
    next = 0;
    end = 0;
    if (!at_end) {
        end = std::fread(input.data(), 1, input.size(), stream);
        bytes_read += end;
        if (end < input.size()) at_end = true;
    }
    if (at_end) {
        // bytes_read stays as it is from here on.
        const uint64_t bit_limit = (bytes_read + MAX_BYTES_PAST_END) * 8;
        block_limit = static_cast<int64_t>(bit_limit) - static_cast<int64_t>(input_start * 8);
        std::memset(input.data() + end, 0xFF, input.size() - end);
        end = input.size();
    }
}

void BitReader::give_back() const {
    const uint64_t fetched = bytes_fetched();
    const uint64_t kept = fetched < bytes_read ? fetched : bytes_read;
    if (bytes_read > kept) std::fseek(stream, -static_cast<long>(bytes_read - kept), SEEK_CUR);
}

ExpandStatus expand_archive(std::FILE* archive, std::FILE* output, uint32_t length, ProgressTick tick,
                            void* context, DecoderPath path) {
    auto call = [tick, context](uint32_t count) {
        if (tick != nullptr) tick(context, count);
    };
    return expand_archive_ticked(archive, output, length, call, path);
}

}  // namespace zarn
