// The fixed model of the 4096 match offsets: offset p weighs
// 10000 / (p + 201), so near offsets are cheaper. Offset p covers the
// cumulative interval [offset_tail[p + 1], offset_tail[p]).
//
// For the decoder's search it also keeps search_start[key >> OFFSET_KEY_SHIFT]:
// the offset of the highest key of that group of 16 keys. The offset of any
// key of the group is at most 15 above it (no offset weighs less than 2), so
// counting the tails above the key among the 16 after it finds the offset.
// offset_tail is padded with zeros past entry 4096 for that count.
#pragma once

#include <array>
#include <cstdint>

#include "archive/block_search.h"
#include "archive/tail_search.h"
#include "base/to_index.h"

namespace zarn {

inline constexpr int OFFSET_COUNT = 4096;
inline constexpr uint32_t OFFSET_TOTAL = 28568;  // the sum of the weights
inline constexpr int OFFSET_KEY_SHIFT = 4;
inline constexpr int OFFSET_SEARCH_SPAN = 16;

struct OffsetModel {
    std::array<uint16_t, OFFSET_COUNT + 1 + OFFSET_SEARCH_SPAN> offset_tail;
    std::array<uint16_t, (OFFSET_TOTAL >> OFFSET_KEY_SHIFT) + 1> search_start;

    // The fixed tables, copied from one copy made at compile time.
    void reset();

    // The offset p with offset_tail[p + 1] <= key < offset_tail[p], for a key
    // below the total.
    template <class Ops = PortableOps>
    [[gnu::always_inline]] int find_offset(uint16_t key) const {
        const int start = search_start[key >> OFFSET_KEY_SHIFT];
        return start + Ops::template count_above<OFFSET_SEARCH_SPAN>(&offset_tail[to_index(start + 1)], key);
    }

    // The same offset by a binary search over the whole table.
    constexpr int search_offset(uint16_t key) const { return first_not_above(offset_tail, 1, OFFSET_COUNT, key) - 1; }
};

}  // namespace zarn
