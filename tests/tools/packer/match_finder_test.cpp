#include "tools/packer/match_finder.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>

namespace zarn::test {
namespace {

// The longest match for p among p - 4096 .. p - 1, by trying every one.
int brute_force_length(const std::vector<uint8_t>& buffer, int p) {
    const int limit = std::min<int>(MAX_MATCH, static_cast<int>(buffer.size()) - p);
    int best = 0;
    for (int s = std::max(0, p - WINDOW_SIZE); s < p; ++s) {
        int n = 0;
        while (n < limit && buffer[s + n] == buffer[p + n]) ++n;
        best = std::max(best, n);
    }
    return best;
}

TEST(MatchFinder, FindsWhatABruteForceSearchFinds) {
    std::mt19937 rng(11);
    struct Case {
        const char* name;
        std::vector<uint8_t> buffer;
    };
    std::vector<Case> cases;
    {
        std::vector<uint8_t> b(14000);
        for (auto& x : b) x = "ab"[rng() % 2];
        cases.push_back({"two letters", b});
    }
    {
        std::vector<uint8_t> b(14000);
        for (auto& x : b) x = static_cast<uint8_t>(rng() % 4);
        cases.push_back({"four values", b});
    }
    {
        std::vector<uint8_t> b(6000, ' ');   // a window of spaces
        for (int i = 0; i < 8000; ++i) b.push_back(i % 300 < 100 ? ' ' : static_cast<uint8_t>('a' + rng() % 3));
        cases.push_back({"spaces and letters", b});
    }
    for (const auto& c : cases) {
        const auto finder_memory = std::make_unique<MatchFinder>(c.buffer);
        MatchFinder& finder = *finder_memory;
        for (int p = 0; p < static_cast<int>(c.buffer.size()); ++p) {
            const Match m = finder.insert(p);
            if (p < WINDOW_SIZE) continue;
            const int expected = brute_force_length(c.buffer, p);
            if (expected < 2) {
                ASSERT_LT(m.length, 2) << c.name << " at " << p;
                continue;
            }
            ASSERT_EQ(m.length, expected) << c.name << " at " << p;
            ASSERT_GE(m.position, p - WINDOW_SIZE);
            ASSERT_LT(m.position, p);
            for (int k = 0; k < m.length; ++k) ASSERT_EQ(c.buffer[m.position + k], c.buffer[p + k]);
        }
    }
}

}  // namespace
}  // namespace zarn::test
