/*
 * Checks the offset model, whose table comes from reset alone: each of the 4096 offsets owns the
 * keys from the next offset's tail up to just below its own, and find_offset must return the owner
 * of a key.
 */
#include "archive/offset_model.h"

#include <gtest/gtest.h>

#include "base/to_index.h"

namespace zarn::test {
namespace {

TEST(OffsetModel, TableValues) {
    OffsetModel m;
    m.reset();
    EXPECT_EQ(m.offset_tail[4096], 0);
    EXPECT_EQ(m.offset_tail[4095], 2);
    EXPECT_EQ(m.offset_tail[4094], 4);
    uint32_t total = 0;
    for (int p = 0; p < OFFSET_COUNT; ++p) {
        const int weight = m.offset_tail[to_index(p)] - m.offset_tail[to_index(p + 1)];
        // The division truncates: 10000 / 204 is 49 for offset 3, 10000 / 205 is 48 for offset 4,
        // and the last offset still gets 2, so none has an empty interval.
        EXPECT_EQ(weight, 10000 / (p + 201)) << "offset " << p;
        total += static_cast<uint32_t>(weight);
    }
    EXPECT_EQ(m.offset_tail[0], total);
    for (int p = 0; p <= 3; ++p) EXPECT_EQ(m.offset_tail[to_index(p)] - m.offset_tail[to_index(p + 1)], 49);
    EXPECT_EQ(m.offset_tail[4] - m.offset_tail[5], 48);
}

TEST(OffsetModel, FindOffset) {
    OffsetModel m;
    m.reset();
    EXPECT_EQ(m.find_offset(0), 4095);
    EXPECT_EQ(m.find_offset(static_cast<uint16_t>(m.offset_tail[0] - 1)), 0);
    EXPECT_EQ(m.find_offset(m.offset_tail[1]), 0);
    EXPECT_EQ(m.find_offset(static_cast<uint16_t>(m.offset_tail[1] - 1)), 1);
    for (uint32_t key = 0; key < m.offset_tail[0]; ++key) {
        const int p = m.find_offset(static_cast<uint16_t>(key));
        ASSERT_LE(m.offset_tail[to_index(p + 1)], key);
        ASSERT_LT(key, m.offset_tail[to_index(p)]);
    }
}

}  // namespace
}  // namespace zarn::test
