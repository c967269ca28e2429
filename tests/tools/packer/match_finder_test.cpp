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

// Adds every position to the finder, as the packer does: each position is
// searched before it is added.
void check_against_brute_force(const char* name, const std::vector<uint8_t>& buffer) {
    const auto finder = std::make_unique<MatchFinder>(buffer);
    const int size = static_cast<int>(buffer.size());
    for (int p = 0; p + 2 < size; ++p) {
        const int limit = std::min(MAX_MATCH, size - p);
        const Match m = finder->longest(p, limit);
        finder->insert(p);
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
    for (int q = 0; q < p; ++q) finder->insert(q);
    const Match m = finder->longest(p, 5);
    EXPECT_EQ(m.length, 4);
    EXPECT_EQ(m.position, 8);
}

// After the bytes are moved down, every match is found where the bytes went:
// the same lengths and the same positions, less the shift, as in a buffer
// that was never moved.
TEST(MatchFinder, SlidesWithTheBuffer) {
    std::mt19937 rng(3);
    std::vector<uint8_t> still(3 * WINDOW_SIZE);
    for (auto& x : still) x = static_cast<uint8_t>(rng() % 3);
    std::vector<uint8_t> moved = still;
    const auto finder = std::make_unique<MatchFinder>(still);
    const auto slid = std::make_unique<MatchFinder>(moved);
    const int shift = WINDOW_SIZE + 123;  // not a whole number of windows
    const int p = shift + WINDOW_SIZE;
    for (int q = 0; q < p; ++q) {
        finder->insert(q);
        slid->insert(q);
    }
    std::memmove(moved.data(), moved.data() + shift, moved.size() - shift);
    slid->slide(shift);
    for (int q = p; q + MAX_MATCH <= static_cast<int>(still.size()); ++q) {
        const Match before = finder->longest(q, MAX_MATCH);
        const Match after = slid->longest(q - shift, MAX_MATCH);
        finder->insert(q);
        slid->insert(q - shift);
        ASSERT_EQ(after.length, before.length) << q;
        if (before.length >= MIN_MATCH) {
            ASSERT_EQ(after.position, before.position - shift) << q;
        }
    }
}

// The position that slides to exactly 0 is kept: it is the window's far
// end for the position a window past it, whose only match starts there.
TEST(MatchFinder, ThePositionThatSlidesToZeroIsKept) {
    std::mt19937 rng(5);
    const int shift = 700;
    const int p = shift + WINDOW_SIZE;
    // Random bytes, with the 20 at the shift again at p and a byte that
    // differs after them.
    std::vector<uint8_t> buffer(to_index(p + 100));
    for (auto& x : buffer) x = static_cast<uint8_t>(rng());
    std::memcpy(buffer.data() + p, buffer.data() + shift, 20);
    buffer[to_index(p + 20)] = static_cast<uint8_t>(buffer[to_index(shift + 20)] + 1);
    const Match expected = brute_force(buffer, p, MAX_MATCH);
    ASSERT_EQ(expected.length, 20);
    ASSERT_EQ(expected.position, shift);
    const auto finder = std::make_unique<MatchFinder>(buffer);
    for (int q = 0; q < p; ++q) finder->insert(q);
    std::memmove(buffer.data(), buffer.data() + shift, buffer.size() - shift);
    finder->slide(shift);
    const Match m = finder->longest(p - shift, MAX_MATCH);
    EXPECT_EQ(m.length, 20);
    EXPECT_EQ(m.position, 0);
}

}  // namespace
}  // namespace zarn::test
