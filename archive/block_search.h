// The block operations the fast models are built on, in versions with the
// same results: PortableOps in plain C++; Sse2Ops (x86-64 only) in SSE2,
// which every x86-64 processor has; and Avx2Ops (x86-64 only) in AVX2
// instructions, each function compiled for AVX2 on its own so the rest of
// the program needs none of it. Every table they read holds values of 0 to
// 0x7FFF, does not increase with the index, and is padded so that a whole
// block can be read. BaselineOps is the fastest version every processor of
// this architecture runs: the decoder's portable path.
#pragma once

#include <bit>
#include <cassert>
#include <cstdint>

#if defined(__x86_64__)
#include <emmintrin.h>
#include <immintrin.h>
#endif

#include "archive/cpu_features.h"

namespace zarn {

struct PortableOps {
    // How many of the `N` entries at `table` are above `key`.
    template <int N>
    static int count_above(const uint16_t* table, uint16_t key) {
        int count = 0;
        for (int i = 0; i < N; ++i) count += table[i] > key ? 1 : 0;
        return count;
    }

    // How many of the `N` entries at `table` are above `key` - *`base`
    // (*base <= key).
    template <int N>
    static int count_above_less(const uint16_t* table, uint16_t key, const uint16_t* base) {
        assert(*base <= key);
        return count_above<N>(table, static_cast<uint16_t>(key - *base));
    }

    // Adds 1 to entries 0 to n - 1 of the `N` at `table` (0 <= n <= N).
    template <int N>
    static void add_below(uint16_t* table, int n) {
        assert(n >= 0 && n <= N);
        for (int i = 0; i < N; ++i) table[i] = static_cast<uint16_t>(table[i] + (i < n ? 1 : 0));
    }
};

#if defined(__x86_64__)
struct Sse2Ops {
    // 0, 1, 2, ...: each lane's index in a table of up to 32.
    alignas(16) static constexpr uint16_t LANE_INDEX[32] = {0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10,
                                                            11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21,
                                                            22, 23, 24, 25, 26, 27, 28, 29, 30, 31};

    // One mask bit for each of 16 entries, in order: the entries above the
    // key. As the table does not increase, they are the first ones, so their
    // number is the run of ones from bit 0 (no POPCNT needed: it is not in
    // every x86-64).
    static unsigned above_mask_16(const uint16_t* table, __m128i k) {
        const __m128i low = _mm_cmpgt_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(table)), k);
        const __m128i high = _mm_cmpgt_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(table + 8)), k);
        return static_cast<unsigned>(_mm_movemask_epi8(_mm_packs_epi16(low, high)));
    }

    template <int N>
    static int count_above(const uint16_t* table, uint16_t key) {
        static_assert(N == 16 || N == 32);
        const __m128i k = _mm_set1_epi16(static_cast<short>(key));
        if constexpr (N == 16) {
            return std::countr_one(above_mask_16(table, k));
        } else {
            return std::countr_one(above_mask_16(table, k) | above_mask_16(table + 16, k) << 16);
        }
    }

    template <int N>
    static int count_above_less(const uint16_t* table, uint16_t key, const uint16_t* base) {
        assert(*base <= key);
        return count_above<N>(table, static_cast<uint16_t>(key - *base));
    }

    template <int N>
    static void add_below(uint16_t* table, int n) {
        static_assert(N % 8 == 0 && N <= 32);
        assert(n >= 0 && n <= N);
        const __m128i limit = _mm_set1_epi16(static_cast<short>(n));
        for (int i = 0; i < N; i += 8) {
            const __m128i index = _mm_load_si128(reinterpret_cast<const __m128i*>(LANE_INDEX + i));
            auto* at = reinterpret_cast<__m128i*>(table + i);
            // Lanes below n compare as all ones (-1); subtracting adds 1.
            const __m128i below = _mm_cmpgt_epi16(limit, index);
            _mm_storeu_si128(at, _mm_sub_epi16(_mm_loadu_si128(at), below));
        }
    }
};
using BaselineOps = Sse2Ops;
#else
using BaselineOps = PortableOps;
#endif

#if defined(ZARN_HAVE_AVX2_OPS)
struct Avx2Ops {
    // 0, 1, 2, ...: each lane's index in a table of up to 32.
    alignas(32) static constexpr uint16_t LANE_INDEX[32] = {0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10,
                                                            11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21,
                                                            22, 23, 24, 25, 26, 27, 28, 29, 30, 31};

    template <int N>
    ZARN_AVX2 static int count_above(const uint16_t* table, uint16_t key) {
        static_assert(N == 16 || N == 32);
        const __m256i k = _mm256_set1_epi16(static_cast<short>(key));
        const __m256i low = _mm256_cmpgt_epi16(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(table)), k);
        if constexpr (N == 16) {
            // Two mask bits for each entry.
            return __builtin_popcount(static_cast<unsigned>(_mm256_movemask_epi8(low))) / 2;
        } else {
            // Both halves' -1s and 0s packed to one byte each, in some order.
            const __m256i high =
                _mm256_cmpgt_epi16(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(table + 16)), k);
            return __builtin_popcount(static_cast<unsigned>(_mm256_movemask_epi8(_mm256_packs_epi16(low, high))));
        }
    }

    // The subtraction made on the broadcast key, so that `base` goes from
    // memory straight into a vector; the 8 entries from `base` on must be
    // readable.
    template <int N>
    ZARN_AVX2 static int count_above_less(const uint16_t* table, uint16_t key, const uint16_t* base) {
        static_assert(N == 16);
        assert(*base <= key);
        const __m128i from_base = _mm_loadu_si128(reinterpret_cast<const __m128i*>(base));
        const __m256i k =
            _mm256_sub_epi16(_mm256_set1_epi16(static_cast<short>(key)), _mm256_broadcastw_epi16(from_base));
        const __m256i above = _mm256_cmpgt_epi16(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(table)), k);
        return __builtin_popcount(static_cast<unsigned>(_mm256_movemask_epi8(above))) / 2;
    }

    template <int N>
    ZARN_AVX2 static void add_below(uint16_t* table, int n) {
        static_assert(N % 16 == 0 && N <= 32);
        assert(n >= 0 && n <= N);
        const __m256i limit = _mm256_set1_epi16(static_cast<short>(n));
        for (int i = 0; i < N; i += 16) {
            const __m256i index = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(LANE_INDEX + i));
            auto* at = reinterpret_cast<__m256i*>(table + i);
            // Lanes below n compare as all ones (-1); subtracting adds 1.
            const __m256i below = _mm256_cmpgt_epi16(limit, index);
            _mm256_storeu_si256(at, _mm256_sub_epi16(_mm256_loadu_si256(at), below));
        }
    }
};
#endif

}  // namespace zarn
