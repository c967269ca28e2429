/*
 * Checks grouped_decimal's text and its terminating null over a table that runs from 0 to the
 * largest uint32_t.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string_view>

#include "install/grouped_decimal.h"

namespace zarn::test {
namespace {

TEST(GroupedDecimal, CommaBetweenGroupsOfThreeFromTheRight) {
    struct Case {
        uint32_t n;
        std::string_view text;
    };
    // 999 and 1000 sit on either side of the first comma, 999999999 and 1000000000 on either side
    // of the third.
    constexpr Case cases[] = {
        {0, "0"},
        {7, "7"},
        {999, "999"},
        {1000, "1,000"},
        {4096, "4,096"},
        {100000, "100,000"},
        {1234567, "1,234,567"},
        {12582912, "12,582,912"},
        {999999999, "999,999,999"},
        {1000000000, "1,000,000,000"},
        {4294967295u, "4,294,967,295"},
    };
    for (const Case& c : cases) {
        const GroupedDecimal g = grouped_decimal(c.n);
        EXPECT_EQ(g.text(), c.text) << c.n;
        // For 4,294,967,295 the null is at index 13.
        EXPECT_EQ(g.chars[g.length], '\0') << c.n;
    }
}

}  // namespace
}  // namespace zarn::test
