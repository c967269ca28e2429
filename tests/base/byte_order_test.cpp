/*
 * Table tests for the 16-bit and 32-bit little-endian loads and stores, where each row checks both
 * directions and a failure prints the value in decimal.
 */
#include "base/byte_order.h"

#include <gtest/gtest.h>

#include <array>

namespace zarn::test {
namespace {

// Each number is read from its bytes and written back to the same bytes,
// least significant first.
TEST(ByteOrder, LeastSignificantByteFirstBothWays) {
    struct Case16 {
        std::array<uint8_t, 2> bytes;
        uint16_t value;
    };
    // 0x1234 has two different bytes, so a swapped order would load as 0x3412; 0 and 0xFFFF read
    // the same either way.
    constexpr Case16 cases16[] = {
        {{0x00, 0x00}, 0}, {{0x34, 0x12}, 0x1234}, {{0x00, 0x80}, 0x8000}, {{0xFF, 0xFF}, 0xFFFF}};
    for (const Case16& c : cases16) {
        EXPECT_EQ(load_le16(c.bytes.data()), c.value) << c.value;
        std::array<uint8_t, 2> out{};
        store_le16(out.data(), c.value);
        EXPECT_EQ(out, c.bytes) << c.value;
    }
    struct Case32 {
        std::array<uint8_t, 4> bytes;
        uint32_t value;
    };
    // 0x80000000 sets just the top bit, which must come from the last byte; 0x00FF00FF reversed
    // would be 0xFF00FF00.
    constexpr Case32 cases32[] = {{{0x78, 0x56, 0x34, 0x12}, 0x12345678},
                                  {{0x00, 0x00, 0x00, 0x80}, 0x80000000u},
                                  {{0xFF, 0x00, 0xFF, 0x00}, 0x00FF00FFu},
                                  {{0xFF, 0xFF, 0xFF, 0xFF}, 0xFFFFFFFFu}};
    for (const Case32& c : cases32) {
        EXPECT_EQ(load_le32(c.bytes.data()), c.value) << c.value;
        std::array<uint8_t, 4> out{};
        store_le32(out.data(), c.value);
        EXPECT_EQ(out, c.bytes) << c.value;
    }
}

}  // namespace
}  // namespace zarn::test
