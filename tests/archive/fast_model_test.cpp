// The fast models against the plain ones: the same tables after every
// update, halvings included, and the same answers to every search, on both
// implementations of the block operations.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "archive/code_model.h"
#include "archive/coder_constants.h"
#include "archive/fast_code_model.h"
#include "archive/offset_model.h"
#include "archive/total_reciprocal.h"
#include "base/to_index.h"

namespace zarn {
namespace {

// The first difference between the fast model's tables and the plain
// model's, or an empty string.
std::string difference(const FastCodeModel& fast, const CodeModel& plain) {
    if (fast.total() != plain.rank_tail[0]) return "total";
    for (int r = 0; r <= CODE_COUNT; ++r) {
        if (fast.rank_tail(r) != plain.rank_tail[to_index(r)]) return "rank_tail " + std::to_string(r);
        if (fast.rank_weight[to_index(r)] != plain.rank_weight[to_index(r)]) return "rank_weight " + std::to_string(r);
    }
    int first = 1;
    for (int r = 1; r <= CODE_COUNT; ++r) {
        if (fast.code_at_rank[to_index(r)] != plain.code_at_rank[to_index(r)])
            return "code_at_rank " + std::to_string(r);
        // The first rank of each weight is the first of its run.
        if (plain.rank_weight[to_index(r)] != plain.rank_weight[to_index(first)]) first = r;
        if (fast.first_rank_of_weight[plain.rank_weight[to_index(r)]] != first)
            return "first rank at " + std::to_string(r);
    }
    for (int r = CODE_COUNT + 1; r < PADDED_RANKS; ++r) {
        if (fast.tail_in_block[to_index(r)] != 0) return "padding rank " + std::to_string(r);
    }
    for (int b = RANK_BLOCKS; b < 32; ++b) {
        if (fast.block_tail[to_index(b)] != 0) return "padding block " + std::to_string(b);
    }
    return {};
}

void expect_same(const FastCodeModel& fast, const CodeModel& plain, int step) {
    ASSERT_EQ(difference(fast, plain), "") << "step " << step;
}

template <class Ops>
void follow_the_plain_model(const char* name) {
    SCOPED_TRACE(name);
    struct Case {
        const char* what;
        double p;  // geometric distribution of the codes: small is even, large is skewed
        int steps;
    };
    const Case cases[] = {
        {"even codes", 0.004, 60000},
        {"skewed codes", 0.05, 120000},
        {"one code nearly always", 0.9, 120000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CodeModel plain;
        FastCodeModel fast;
        plain.reset();
        fast.reset();
        expect_same(fast, plain, 0);
        std::mt19937 rng(11);
        std::geometric_distribution<int> codes(c.p);
        int halvings = 0;
        for (int i = 1; i <= c.steps; ++i) {
            const int code = std::min(codes(rng), CODE_COUNT - 1);
            const int rank = plain.rank_of_code[to_index(code)];
            const uint16_t key =
                static_cast<uint16_t>(plain.rank_tail[to_index(rank)] + rng() % plain.rank_weight[to_index(rank)]);
            ASSERT_EQ(fast.template find_rank<Ops>(key), rank) << "step " << i;
            ASSERT_EQ(fast.template find_rank<Ops>(plain.rank_tail[to_index(rank)]), rank) << "step " << i;
            ASSERT_EQ(fast.template find_rank<Ops>(static_cast<uint16_t>(plain.rank_tail[to_index(rank - 1)] - 1)),
                      rank)
                << "step " << i;
            const uint16_t before = plain.rank_tail[0];
            plain.update(rank);
            fast.template update<Ops>(rank);
            halvings += plain.rank_tail[0] < before ? 1 : 0;
            expect_same(fast, plain, i);
            ASSERT_EQ(fast.total_reciprocal(), reciprocal_of(plain.rank_tail[0]));
        }
        if (c.steps > 100000) {
            EXPECT_GT(halvings, 2);
        }
    }
}

TEST(FastCodeModel, FollowsThePlainModelPortable) { follow_the_plain_model<PortableOps>("portable"); }
#if defined(__x86_64__)
TEST(FastCodeModel, FollowsThePlainModelSse2) { follow_the_plain_model<Sse2Ops>("sse2"); }
#endif
#if defined(ZARN_HAVE_AVX2_OPS)
TEST(FastCodeModel, FollowsThePlainModelAvx2) {
    if (!processor_runs_avx2()) GTEST_SKIP() << "this processor cannot run the AVX2 path";
    follow_the_plain_model<Avx2Ops>("avx2");
}
#endif

template <class Ops>
void every_key_finds_its_rank() {
    CodeModel plain;
    FastCodeModel fast;
    plain.reset();
    fast.reset();
    std::mt19937 rng(3);
    for (int i = 0; i < 5000; ++i) {
        const int rank = 1 + static_cast<int>(rng() % CODE_COUNT);
        plain.update(rank);
        fast.template update<Ops>(rank);
    }
    for (uint32_t key = 0; key < plain.rank_tail[0]; ++key) {
        const int rank = plain.find_rank(static_cast<uint16_t>(key));
        ASSERT_EQ(fast.template find_rank<Ops>(static_cast<uint16_t>(key)), rank) << "key " << key;
        const FoundRank found = fast.template find_rank_and_tail<Ops>(static_cast<uint16_t>(key));
        ASSERT_EQ(found.rank, rank) << "key " << key;
        ASSERT_EQ(found.tail, plain.rank_tail[to_index(rank)]) << "key " << key;
    }
}

TEST(FastCodeModel, EveryKeyFindsThePlainRank) {
    every_key_finds_its_rank<PortableOps>();
#if defined(__x86_64__)
    every_key_finds_its_rank<Sse2Ops>();
#endif
#if defined(ZARN_HAVE_AVX2_OPS)
    if (processor_runs_avx2()) every_key_finds_its_rank<Avx2Ops>();
#endif
}

TEST(OffsetModel, EveryKeyFindsTheOffsetOfTheBinarySearch) {
    OffsetModel m;
    m.reset();
    ASSERT_EQ(m.offset_tail[0], OFFSET_TOTAL);
    for (int p = OFFSET_COUNT; p < static_cast<int>(m.offset_tail.size()); ++p)
        ASSERT_EQ(m.offset_tail[to_index(p)], 0);
    for (uint32_t key = 0; key < OFFSET_TOTAL; ++key) {
        const int expected = m.search_offset(static_cast<uint16_t>(key));
        ASSERT_EQ(m.find_offset<PortableOps>(static_cast<uint16_t>(key)), expected) << "key " << key;
        // The group's start is at most the offset and less than a span below.
        const int start = m.search_start[key >> OFFSET_KEY_SHIFT];
        ASSERT_LE(start, expected) << "key " << key;
        ASSERT_LT(expected - start, OFFSET_SEARCH_SPAN) << "key " << key;
#if defined(__x86_64__)
        ASSERT_EQ(m.find_offset<Sse2Ops>(static_cast<uint16_t>(key)), expected) << "key " << key;
#endif
#if defined(ZARN_HAVE_AVX2_OPS)
        if (processor_runs_avx2()) {
            ASSERT_EQ(m.find_offset<Avx2Ops>(static_cast<uint16_t>(key)), expected) << "key " << key;
        }
#endif
    }
}

// Every total the models can have: the code model's from its start of 314
// to the weight limit, and the offset model's. For each, numerators at the
// top of every quotient step across the 32-bit range (where a reciprocal
// too small would first show) and the largest 32-bit numerator.
TEST(TotalReciprocal, DividesExactlyForEveryTotal) {
    const uint64_t* table = code_total_reciprocals();
    std::vector<uint32_t> totals;
    for (uint32_t t = CODE_COUNT; t <= WEIGHT_LIMIT; ++t) totals.push_back(t);
    totals.push_back(OFFSET_TOTAL);
    for (uint32_t total : totals) {
        const uint64_t reciprocal = reciprocal_of(total);
        if (total <= WEIGHT_LIMIT) {
            ASSERT_EQ(table[total], reciprocal) << "total " << total;
        }
        const uint64_t top_quotient = UINT32_MAX / total;
        for (uint64_t q :
             {uint64_t{0}, uint64_t{1}, top_quotient / 3, top_quotient / 2, top_quotient - 1, top_quotient}) {
            for (uint64_t x : {q * total, q * total + total - 1}) {
                if (x > UINT32_MAX) continue;
                ASSERT_EQ(divide_by_reciprocal(static_cast<uint32_t>(x), reciprocal), x / total)
                    << "total " << total << " numerator " << x;
            }
        }
        ASSERT_EQ(divide_by_reciprocal(UINT32_MAX, reciprocal), UINT32_MAX / total) << "total " << total;
        // The numerators the decoder makes: a range of up to WHOLE times a tail.
        const uint32_t x = WHOLE * (total - 1) - 1;
        ASSERT_EQ(divide_by_reciprocal(x, reciprocal), x / total) << "total " << total;
    }
}

// The quotients the decoder takes with the range's part of the product made
// first: for every total, ranges from just above QUARTER to WHOLE, and tails
// from 0 to the total.
TEST(TotalReciprocal, ScaledByTheRangeDividesExactly) {
    std::vector<uint32_t> totals;
    for (uint32_t t = CODE_COUNT; t <= WEIGHT_LIMIT; ++t) totals.push_back(t);
    totals.push_back(OFFSET_TOTAL);
    for (uint32_t total : totals) {
        const uint64_t reciprocal = reciprocal_of(total);
        for (uint32_t range :
             {QUARTER + 1, QUARTER + 12345, HALF - 1, HALF, HALF + 1, THREE_QUARTERS, WHOLE - 1, WHOLE}) {
            const ScaledReciprocal scaled = scale_reciprocal(range, reciprocal);
            for (uint32_t tail : {0u, 1u, total / 3, total / 2, total - 1, total}) {
                const uint64_t product = uint64_t{range} * tail;
                ASSERT_EQ(divide_scaled(tail, scaled), product / total)
                    << "total " << total << " range " << range << " tail " << tail;
            }
        }
    }
}

}  // namespace
}  // namespace zarn
