#include "tools/packer/match_finder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>

namespace zarn::test {
namespace {

// The longest match for p among p - 4096 .. p - 1 by trying every one from
// the nearest out, so that of equally long ones the nearest is kept.
Match brute_force(const std::vector<uint8_t>& buffer, int p, int limit) {
    Match best;
    for (int s = p - 1; s >= std::max(0, p - WINDOW_SIZE); --s) {
        int n = 0;
        while (n < limit && buffer[to_index(s + n)] == buffer[to_index(p + n)]) ++n;
        if (n > best.length) best = Match{n, s};
    }
    return best;
}

// Adds every position to the finder, as the packer does, each searched as it
// is added.
void check_against_brute_force(const char* name, const std::vector<uint8_t>& buffer) {
    const auto finder = std::make_unique<MatchFinder>(buffer);
    const int size = static_cast<int>(buffer.size());
    for (int p = 0; p + 2 < size; ++p) {
        const int limit = std::min(MAX_MATCH, size - p);
        const Match m = finder->add(p, limit);
        const Match expected = brute_force(buffer, p, limit);
        if (expected.length < MIN_MATCH) {
            ASSERT_LT(m.length, MIN_MATCH) << name << " at " << p;
            continue;
        }
        ASSERT_EQ(m.length, expected.length) << name << " at " << p;
        ASSERT_EQ(m.position, expected.position) << name << " at " << p;
    }
}

TEST(MatchFinder, FindsTheLongestAndNearestThatABruteForceSearchFinds) {
    std::mt19937 rng(11);
    std::vector<uint8_t> two(14000);
    for (auto& x : two) x = static_cast<uint8_t>("ab"[rng() % 2]);
    check_against_brute_force("two letters", two);
    std::vector<uint8_t> four(14000);
    for (auto& x : four) x = static_cast<uint8_t>(rng() % 4);
    check_against_brute_force("four values", four);
    std::vector<uint8_t> spaces(6000, ' ');  // a window of spaces
    for (int i = 0; i < 8000; ++i) spaces.push_back(i % 300 < 100 ? ' ' : static_cast<uint8_t>('a' + rng() % 3));
    check_against_brute_force("spaces and letters", spaces);
}

// "abcdXY" twice, then "abcdZ": both earlier copies match four bytes, and the
// nearer one is taken, its offset coding shorter.
TEST(MatchFinder, OfTwoEquallyLongMatchesTakesTheNearer) {
    constexpr char TEXT[] = "abcdXY..abcdXY..abcdZ";
    const std::vector<uint8_t> buffer(TEXT, TEXT + sizeof TEXT - 1);
    const auto finder = std::make_unique<MatchFinder>(buffer);
    const int p = 16;
    for (int q = 0; q < p; ++q) finder->add(q, 5);
    const Match m = finder->add(p, 5);
    EXPECT_EQ(m.length, 4);
    EXPECT_EQ(m.position, 8);
}

// After the bytes are moved down, every match is found where the bytes went:
// the same lengths and the same positions, less the shift, as in a buffer
// that was never moved.
TEST(MatchFinder, SlidesWithTheBuffer) {
    std::mt19937 rng(3);
    std::vector<uint8_t> still(MatchFinder::CYCLE + 3 * WINDOW_SIZE);
    for (auto& x : still) x = static_cast<uint8_t>(rng() % 3);
    std::vector<uint8_t> moved = still;
    const auto finder = std::make_unique<MatchFinder>(still);
    const auto slid = std::make_unique<MatchFinder>(moved);
    const int shift = MatchFinder::CYCLE;
    const int p = shift + WINDOW_SIZE + 123;
    for (int q = 0; q < p; ++q) {
        finder->add(q, MAX_MATCH);
        slid->add(q, MAX_MATCH);
    }
    std::memmove(moved.data(), moved.data() + shift, moved.size() - shift);
    slid->slide(shift);
    for (int q = p; q + MAX_MATCH <= static_cast<int>(still.size()); ++q) {
        const Match before = finder->add(q, MAX_MATCH);
        const Match after = slid->add(q - shift, MAX_MATCH);
        ASSERT_EQ(after.length, before.length) << q;
        if (before.length >= MIN_MATCH) {
            ASSERT_EQ(after.position, before.position - shift) << q;
        }
    }
}

}  // namespace
}  // namespace zarn::test
