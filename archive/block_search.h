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

// A rank and its tail.
struct FoundRank {
    int rank;
    uint16_t tail;
};

// The two-level search and update of the code model's tails (see
// fast_code_model.h) with the block tails left in memory: `Blocks` is the
// address of the 32 block tails, and the searches are Ops's table
// operations.
template <class Ops>
struct BlocksInMemory {
    using Blocks = uint16_t*;
    static constexpr bool TOTAL_IN_LOOP_STATE = false;  // the total stays in the model (FastCodeModel::LoopState)
    static Blocks hold_blocks(uint16_t* block_tail) { return block_tail; }
    static void keep_blocks(const Blocks&, uint16_t*) {}

    // The rank (of 0-319) whose tail is the first not above the key, and
    // that tail, for blocks of 16 entries of `tail_in_block`. The rank lies
    // in the block found first: that block's last tail_in_block, 0, is never
    // above the key less the block's tail. The block is at most 19 (block
    // 19's tail is 0), so the 8 block tails from it on lie within the 32.
    [[gnu::always_inline]] static FoundRank find_rank(const Blocks& blocks, const uint16_t* tail_in_block,
                                                      uint16_t key) {
        const auto block = static_cast<unsigned>(Ops::template count_above<32>(blocks, key));
        assert(block < 20);
        const uint16_t base = blocks[block];
        assert(base <= key);
        const auto rank = block * 16 + static_cast<unsigned>(Ops::template count_above<16>(
                                           &tail_in_block[block * 16], static_cast<uint16_t>(key - base)));
        return {static_cast<int>(rank), static_cast<uint16_t>(base + tail_in_block[rank])};
    }

    // Adds 1 to the block tails of blocks 0 to n - 1.
    [[gnu::always_inline]] static void add_below_blocks(Blocks& blocks, int n) {
        Ops::template add_below<32>(blocks, n);
    }
};

struct PortableOps : BlocksInMemory<PortableOps> {
    // How many of the `N` entries at `table` are above `key`.
    template <int N>
    static int count_above(const uint16_t* table, uint16_t key) {
        int count = 0;
        for (int i = 0; i < N; ++i) count += table[i] > key ? 1 : 0;
        return count;
    }

    // Adds 1 to entries 0 to n - 1 of the `N` at `table` (0 <= n <= N).
    template <int N>
    static void add_below(uint16_t* table, int n) {
        assert(n >= 0 && n <= N);
        for (int i = 0; i < N; ++i) table[i] = static_cast<uint16_t>(table[i] + (i < n ? 1 : 0));
    }
};

#if defined(__x86_64__)
struct Sse2Ops : BlocksInMemory<Sse2Ops> {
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

    // Only the offset search counts in a table; the code model's search is
    // find_rank on the held block tails.
    template <int N>
    ZARN_AVX2 static int count_above(const uint16_t* table, uint16_t key) {
        static_assert(N == 16);
        const __m256i k = _mm256_set1_epi16(static_cast<short>(key));
        const __m256i above = _mm256_cmpgt_epi16(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(table)), k);
        // Two mask bits for each entry.
        return __builtin_popcount(static_cast<unsigned>(_mm256_movemask_epi8(above))) / 2;
    }

    // The block tails held in registers between symbols, so that no search
    // reads an entry just written by a vector store (a narrow load of it
    // waits for the store far longer than a load from the cache would):
    // blocks 0-15 and 16-31 as they are, and flipped (0x7FFF - tail, which
    // is tail ^ 0x7FFF), for the largest tail not above the key is then the
    // smallest flipped one, which one instruction finds (PHMINPOSUW).
    // keep_blocks writes them back. The code model's total is held too (see
    // FastCodeModel::LoopState).
    static constexpr bool TOTAL_IN_LOOP_STATE = true;
    struct Blocks {
        __m256i low;
        __m256i high;
        __m256i low_flipped;
        __m256i high_flipped;
    };
    ZARN_AVX2 static Blocks hold_blocks(const uint16_t* block_tail) {
        const __m256i flip = _mm256_set1_epi16(0x7FFF);
        const __m256i low = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(block_tail));
        const __m256i high = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(block_tail + 16));
        return {low, high, _mm256_xor_si256(low, flip), _mm256_xor_si256(high, flip)};
    }
    ZARN_AVX2 static void keep_blocks(const Blocks& blocks, uint16_t* block_tail) {
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(block_tail), blocks.low);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(block_tail + 16), blocks.high);
    }

    // The smallest of the 16 entries of `v`, in lane 0.
    ZARN_AVX2 static __m128i smallest(__m256i v) {
        return _mm_minpos_epu16(_mm_min_epu16(_mm256_castsi256_si128(v), _mm256_extracti128_si256(v, 1)));
    }

    // As BlocksInMemory::find_rank on the held block tails. The tail of the
    // rank is the largest tail not above the key (the tails do not increase
    // with the rank), found in the flipped block tails as in the flipped
    // tails of the block (its flipped tail less its 16 entries), the ones
    // above the key set to all ones, so that neither is read back from
    // memory.
    ZARN_AVX2 static FoundRank find_rank(const Blocks& blocks, const uint16_t* tail_in_block, uint16_t key) {
        const __m256i k = _mm256_set1_epi16(static_cast<short>(key));
        const __m256i low_above = _mm256_cmpgt_epi16(blocks.low, k);
        const __m256i high_above = _mm256_cmpgt_epi16(blocks.high, k);
        const auto block = static_cast<unsigned>(
            __builtin_popcount(static_cast<unsigned>(_mm256_movemask_epi8(_mm256_packs_epi16(low_above, high_above)))));
        assert(block < 20);
        const __m256i base_flipped = _mm256_broadcastw_epi16(smallest(_mm256_min_epu16(
            _mm256_or_si256(low_above, blocks.low_flipped), _mm256_or_si256(high_above, blocks.high_flipped))));
        const __m256i tails_flipped = _mm256_sub_epi16(
            base_flipped, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(tail_in_block + block * 16)));
        // tail > key exactly when 0x7FFF - tail < 0x7FFF - key.
        const __m256i above = _mm256_cmpgt_epi16(_mm256_xor_si256(k, _mm256_set1_epi16(0x7FFF)), tails_flipped);
        const auto in_block =
            static_cast<unsigned>(__builtin_popcount(static_cast<unsigned>(_mm256_movemask_epi8(above))) / 2);
        const auto tail_flipped =
            static_cast<unsigned>(_mm_cvtsi128_si32(smallest(_mm256_or_si256(above, tails_flipped))));
        return {static_cast<int>(block * 16 + in_block), static_cast<uint16_t>(0x7FFF - (tail_flipped & 0xFFFF))};
    }

    ZARN_AVX2 static void add_below_blocks(Blocks& blocks, int n) {
        assert(n >= 0 && n <= 32);
        const __m256i limit = _mm256_set1_epi16(static_cast<short>(n));
        const __m256i low_below =
            _mm256_cmpgt_epi16(limit, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(LANE_INDEX)));
        const __m256i high_below =
            _mm256_cmpgt_epi16(limit, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(LANE_INDEX + 16)));
        // The lanes below n compare as all ones (-1).
        blocks.low = _mm256_sub_epi16(blocks.low, low_below);
        blocks.high = _mm256_sub_epi16(blocks.high, high_below);
        blocks.low_flipped = _mm256_add_epi16(blocks.low_flipped, low_below);
        blocks.high_flipped = _mm256_add_epi16(blocks.high_flipped, high_below);
    }

    template <int N>
    ZARN_AVX2 static void add_below(uint16_t* table, int n) {
        static_assert(N == 16);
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
