// The fixed model of the 4096 match offsets: offset p weighs
// 10000 / (p + 201), so near offsets are cheaper. Offset p covers the
// cumulative interval [offset_tail[p + 1], offset_tail[p]).
#pragma once

#include <array>
#include <cstdint>

#include "archive/tail_search.h"

namespace zarn {

inline constexpr int OFFSET_COUNT = 4096;

struct OffsetModel {
    std::array<uint16_t, OFFSET_COUNT + 1> offset_tail;

    void reset();

    // The offset p with offset_tail[p + 1] <= key < offset_tail[p], for a key
    // below the total; a key of offset_tail[1] or more gives offset 0.
    int find_offset(uint16_t key) const { return first_not_above(offset_tail, 1, OFFSET_COUNT, key) - 1; }
};

}  // namespace zarn
