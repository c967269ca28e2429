// Both match finders against a brute-force search: the tree finder of the
// best parse (the nearest match of every length too) and the chain finder of
// the fast one.
#include "tools/packer/match_finder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>

#include "tools/packer/chain_finder.h"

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

// The nearest position among p - 4096 .. p - 1 whose next `length` bytes are
// p's, or -1.
int nearest_of_length(const std::vector<uint8_t>& buffer, int p, int length) {
    for (int s = p - 1; s >= std::max(0, p - WINDOW_SIZE); --s) {
        if (std::equal(&buffer[to_index(s)], &buffer[to_index(s + length)], &buffer[to_index(p)])) return s;
    }
    return -1;
}

void expect_longest(const char* name, int p, const Match& m, const Match& expected) {
    if (expected.length < MIN_MATCH) {
        ASSERT_LT(m.length, MIN_MATCH) << name << " at " << p;
        return;
    }
    ASSERT_EQ(m.length, expected.length) << name << " at " << p;
    ASSERT_EQ(m.position, expected.position) << name << " at " << p;
}

// Adds every position to the tree finder, as the best parse does, each
// searched as it is added: the longest match, and the nearest of every
// length up to it.
void check_tree_against_brute_force(const char* name, const std::vector<uint8_t>& buffer) {
    const auto finder = std::make_unique<MatchFinder>(buffer);
    const int size = static_cast<int>(buffer.size());
    MatchList list;
    for (int p = 0; p + 2 < size; ++p) {
        const int limit = std::min(MAX_MATCH, size - p);
        const Match m = finder->add(p, limit, list);
        const Match expected = brute_force(buffer, p, limit);
        expect_longest(name, p, m, expected);
        int length = MIN_MATCH;
        for (int k = 0; k < list.count; ++k) {
            for (; length <= list.matches[to_index(k)].length; ++length) {
                ASSERT_EQ(list.matches[to_index(k)].position, nearest_of_length(buffer, p, length))
                    << name << " at " << p << ", length " << length;
            }
        }
        ASSERT_EQ(length, std::max(MIN_MATCH, expected.length + 1)) << name << " at " << p;
    }
}

// Adds every position to the chain finder, as the fast parse does: each one
// searched before it is added.
void check_chains_against_brute_force(const char* name, const std::vector<uint8_t>& buffer) {
    const auto finder = std::make_unique<ChainFinder>(buffer);
    const int size = static_cast<int>(buffer.size());
    for (int p = 0; p + 2 < size; ++p) {
        const int limit = std::min(MAX_MATCH, size - p);
        expect_longest(name, p, finder->longest(p, limit), brute_force(buffer, p, limit));
        finder->insert(p, p + 1, size);
    }
}

TEST(MatchFinder, FindsTheLongestAndNearestThatABruteForceSearchFinds) {
    std::mt19937 rng(11);
    std::vector<uint8_t> two(14000);
    for (auto& x : two) x = static_cast<uint8_t>("ab"[rng() % 2]);
    std::vector<uint8_t> three(14000);
    for (auto& x : three) x = static_cast<uint8_t>("abc"[rng() % 3]);
    std::vector<uint8_t> four(14000);
    for (auto& x : four) x = static_cast<uint8_t>(rng() % 4);
    std::vector<uint8_t> spaces(6000, ' ');  // a window of spaces
    for (int i = 0; i < 8000; ++i) spaces.push_back(i % 300 < 100 ? ' ' : static_cast<uint8_t>('a' + rng() % 3));
    std::vector<uint8_t> phrases;  // repeats of 12 to 40 bytes: the upper chains' matches
    while (phrases.size() < 14000) {
        const size_t from = phrases.size() < 64 ? 0 : rng() % (phrases.size() - 60);
        const size_t length = phrases.size() < 64 ? 1 : 12 + rng() % 29;
        for (size_t i = 0; i < length; ++i)
            phrases.push_back(phrases.size() < 64 ? static_cast<uint8_t>(rng()) : phrases[from + i]);
        phrases.push_back(static_cast<uint8_t>(rng()));
    }
    const std::pair<const char*, const std::vector<uint8_t>*> inputs[] = {
        {"two letters", &two},           {"three letters", &three},      {"four values", &four},
        {"spaces and letters", &spaces}, {"repeated phrases", &phrases},
    };
    for (const auto& [name, buffer] : inputs) {
        check_tree_against_brute_force(name, *buffer);
        check_chains_against_brute_force(name, *buffer);
    }
}

// "abcdXY" twice, then "abcdZ": both earlier copies match four bytes, and the
// nearer one is taken, its offset coding shorter.
TEST(MatchFinder, OfTwoEquallyLongMatchesTakesTheNearer) {
    constexpr char TEXT[] = "abcdXY..abcdXY..abcdZ";
    const std::vector<uint8_t> buffer(TEXT, TEXT + sizeof TEXT - 1);
    const int p = 16;
    const auto tree = std::make_unique<MatchFinder>(buffer);
    for (int q = 0; q < p; ++q) tree->add(q, 5);
    const auto chains = std::make_unique<ChainFinder>(buffer);
    chains->insert(0, p, p + 5);
    for (const Match& m : {tree->add(p, 5), chains->longest(p, 5)}) {
        EXPECT_EQ(m.length, 4);
        EXPECT_EQ(m.position, 8);
    }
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
    const auto chains = std::make_unique<ChainFinder>(still);
    const auto slid_chains = std::make_unique<ChainFinder>(moved);
    const int shift = MatchFinder::CYCLE;
    const int p = shift + WINDOW_SIZE + 123;
    const int size = static_cast<int>(still.size());
    for (int q = 0; q < p; ++q) {
        finder->add(q, MAX_MATCH);
        slid->add(q, MAX_MATCH);
    }
    chains->insert(0, p, size);
    slid_chains->insert(0, p, size);
    std::memmove(moved.data(), moved.data() + shift, moved.size() - shift);
    slid->slide(shift);
    slid_chains->slide(shift);
    for (int q = p; q + MAX_MATCH <= size; ++q) {
        const Match before = finder->add(q, MAX_MATCH);
        const Match after = slid->add(q - shift, MAX_MATCH);
        const Match chained = chains->longest(q, MAX_MATCH);
        const Match slid_chained = slid_chains->longest(q - shift, MAX_MATCH);
        chains->insert(q, q + 1, size);
        slid_chains->insert(q - shift, q - shift + 1, size - shift);
        ASSERT_EQ(chained.length, before.length) << q;
        ASSERT_EQ(slid_chained.length, before.length) << q;
        if (before.length >= MIN_MATCH) {
            ASSERT_EQ(chained.position, before.position) << q;
            ASSERT_EQ(slid_chained.position, before.position - shift) << q;
        }
        ASSERT_EQ(after.length, before.length) << q;
        if (before.length >= MIN_MATCH) {
            ASSERT_EQ(after.position, before.position - shift) << q;
        }
    }
}

// The position that slides to exactly 0 is kept, by both finders: it is the
// window's far end for the position a window past it, whose only match
// starts there.
TEST(MatchFinder, ThePositionThatSlidesToZeroIsKept) {
    std::mt19937 rng(5);
    const int shift = MatchFinder::CYCLE;  // a whole number of windows and of cycles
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
    const int size = static_cast<int>(buffer.size());
    const auto tree = std::make_unique<MatchFinder>(buffer);
    const auto chains = std::make_unique<ChainFinder>(buffer);
    for (int q = 0; q < p; ++q) tree->add(q, MAX_MATCH);
    chains->insert(0, p, size);
    std::memmove(buffer.data(), buffer.data() + shift, buffer.size() - to_index(shift));
    tree->slide(shift);
    chains->slide(shift);
    for (const Match& m : {tree->add(p - shift, MAX_MATCH), chains->longest(p - shift, MAX_MATCH)}) {
        EXPECT_EQ(m.length, 20);
        EXPECT_EQ(m.position, 0);
    }
}

}  // namespace
}  // namespace zarn::test
