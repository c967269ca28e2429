/*
 * Compares grouped_digits with the expected text for numbers from 0 to the largest 64-bit value.
 */
#include "base/grouped_digits.h"

#include <gtest/gtest.h>

namespace zarn::test {
namespace {

TEST(GroupedDigits, ACommaBeforeEachGroupOfThreeFromTheRight) {
    struct Case {
        uint64_t n;
        const char* text;
    };
    // 999 and 1000 lie on either side of the first comma; 100000 fills its leading group without a
    // comma before it, and 1000000000 keeps its zero groups.
    const Case cases[] = {
        {0, "0"},
        {7, "7"},
        {999, "999"},
        {1000, "1,000"},
        {4096, "4,096"},
        {100000, "100,000"},
        {102400, "102,400"},
        {1234567, "1,234,567"},
        {1457664, "1,457,664"},
        {12582912, "12,582,912"},
        {999999999, "999,999,999"},
        {1000000000, "1,000,000,000"},
        {4294967295u, "4,294,967,295"},
        {UINT64_MAX, "18,446,744,073,709,551,615"},
    };
    for (const Case& c : cases) EXPECT_EQ(grouped_digits(c.n), c.text) << c.n;
}

}  // namespace
}  // namespace zarn::test
