/*
 * Checks an adaptive model of 314 codes: reset gives each code a weight of 1, update raises the
 * weight at a rank while keeping the ranks in falling order of weight, and find_rank turns a key
 * below the total into a rank. A shared helper walks the tables for these invariants after
 * updates, and the last test holds find_rank directly against the tails.
 */
#include "archive/code_model.h"

#include <gtest/gtest.h>

#include <random>

#include "base/to_index.h"

namespace zarn::test {
namespace {

// Ranks ordered by weight, tails the sums of the higher ranks, and the two
// code tables inverse permutations.
void expect_consistent(const CodeModel& m) {
    ASSERT_EQ(m.rank_weight[0], 0);
    ASSERT_EQ(m.rank_tail[CODE_COUNT], 0);
    for (int r = CODE_COUNT; r >= 1; --r) {
        ASSERT_GE(m.rank_weight[to_index(r)], 1) << "rank " << r;
        if (r > 1) {
            ASSERT_GE(m.rank_weight[to_index(r - 1)], m.rank_weight[to_index(r)]) << "rank " << r;
        }
        ASSERT_EQ(m.rank_tail[to_index(r - 1)], m.rank_tail[to_index(r)] + m.rank_weight[to_index(r)]) << "rank " << r;
        // Passing at every rank also proves the codes distinct, since two ranks sharing a code
        // could not both equal its single rank_of_code entry.
        ASSERT_EQ(m.rank_of_code[m.code_at_rank[to_index(r)]], r);
    }
    ASSERT_LE(m.rank_tail[0], WEIGHT_LIMIT);
}

TEST(CodeModel, StartState) {
    CodeModel m;
    m.reset();
    expect_consistent(m);
    EXPECT_EQ(m.rank_tail[0], 314);
    for (int r = 0; r <= CODE_COUNT; ++r) EXPECT_EQ(m.rank_tail[to_index(r)], 314 - r);
    for (int x = 0; x < CODE_COUNT; ++x) EXPECT_EQ(m.rank_of_code[to_index(x)], x + 1);
    EXPECT_EQ(m.find_rank(0), 314);
    EXPECT_EQ(m.code_at_rank[314], 313);  // a match of 60 bytes
    EXPECT_EQ(m.find_rank(313), 1);
    EXPECT_EQ(m.code_at_rank[1], 0);
    // Each tail is 314 - r here, so key 100 lies in [100, 101), between the tails of ranks 214 and
    // 213.
    EXPECT_EQ(m.find_rank(100), 214);
}

TEST(CodeModel, FirstUpdateMovesTheCodeToTheFrontOfItsRun) {
    CodeModel m;
    m.reset();
    // With all weights at 1 the run starts at rank 1, so bytes 65 and 0 trade places before the
    // increment. Adding in place would leave a weight of 2 behind 65 ones.
    m.update(66);  // byte 65
    expect_consistent(m);
    EXPECT_EQ(m.code_at_rank[1], 65);
    EXPECT_EQ(m.code_at_rank[66], 0);
    EXPECT_EQ(m.rank_of_code[65], 1);
    EXPECT_EQ(m.rank_of_code[0], 66);
    EXPECT_EQ(m.rank_weight[1], 2);
    EXPECT_EQ(m.rank_tail[0], 315);
    EXPECT_EQ(m.rank_tail[1], 313);

    m.update(1);  // the leader again: weight only, no swap
    expect_consistent(m);
    EXPECT_EQ(m.code_at_rank[1], 65);
    EXPECT_EQ(m.rank_weight[1], 3);
    EXPECT_EQ(m.rank_tail[0], 316);

    m.update(314);  // code 313 joins byte 0 at the front of the run of ones
    expect_consistent(m);
    EXPECT_EQ(m.code_at_rank[2], 313);
    EXPECT_EQ(m.code_at_rank[314], 1);
    EXPECT_EQ(m.rank_weight[2], 2);
}

TEST(CodeModel, HalvesBeforeIncrementingAtTheWeightLimit) {
    CodeModel m;
    m.reset();
    // Weights 32447, 5, 4 and 311 ones: a total of exactly 32767.
    m.rank_weight[1] = 32447;
    m.rank_weight[2] = 5;
    m.rank_weight[3] = 4;
    for (int r = CODE_COUNT; r >= 1; --r)
        m.rank_tail[to_index(r - 1)] = m.rank_tail[to_index(r)] + m.rank_weight[to_index(r)];
    ASSERT_EQ(m.rank_tail[0], WEIGHT_LIMIT);

    // Halving rounds up, so no weight drops to 0: the total falls to 16224 + 3 + 2 + 311 = 16540,
    // and the increment makes it 16541.
    m.update(314);
    expect_consistent(m);
    EXPECT_EQ(m.rank_weight[1], 16224);
    EXPECT_EQ(m.rank_weight[2], 3);  // 5 becomes 3
    EXPECT_EQ(m.rank_weight[3], 2);  // 4 becomes 2
    EXPECT_EQ(m.rank_weight[4], 2);  // 1 stays 1, and the coded one gains 1
    EXPECT_EQ(m.rank_weight[5], 1);
    EXPECT_EQ(m.code_at_rank[4], 313);
    EXPECT_EQ(m.code_at_rank[314], 3);
    EXPECT_EQ(m.rank_tail[0], 16224 + 3 + 2 + 2 + 310);
}

TEST(CodeModel, StaysConsistentThroughManyHalvings) {
    CodeModel m;
    m.reset();
    std::mt19937 rng(7);
    std::geometric_distribution<int> skewed(0.05);
    int halvings = 0;
    for (int i = 0; i < 200000; ++i) {
        const int code = std::min(skewed(rng), CODE_COUNT - 1);
        const uint16_t before = m.rank_tail[0];
        m.update(m.rank_of_code[to_index(code)]);
        // An update without a halving adds 1 to the total, so a fall can only mean a halving.
        if (m.rank_tail[0] < before) ++halvings;
        if (i % 997 == 0) expect_consistent(m);
    }
    expect_consistent(m);
    EXPECT_GT(halvings, 5);
}

TEST(CodeModel, FindRankAgreesWithTheIntervals) {
    CodeModel m;
    m.reset();
    std::mt19937 rng(3);
    // 5000 updates take the total from 314 to 5314, well under the limit, so nothing is halved and
    // the loop below can try every key.
    for (int i = 0; i < 5000; ++i) m.update(1 + static_cast<int>(rng() % CODE_COUNT));
    for (uint32_t key = 0; key < m.rank_tail[0]; ++key) {
        const int r = m.find_rank(static_cast<uint16_t>(key));
        ASSERT_LE(m.rank_tail[to_index(r)], key);
        ASSERT_LT(key, m.rank_tail[to_index(r - 1)]);
    }
}

}  // namespace
}  // namespace zarn::test
