// The adaptive model of the 314 codes that start every symbol: bytes 0-255
// and match lengths 3-60 (codes 256-313). Codes sit in ranks 1-314 ordered by
// weight, heaviest first; rank r covers the cumulative interval
// [rank_tail[r], rank_tail[r - 1]) out of the total rank_tail[0].
#pragma once

#include <array>
#include <cstdint>

#include "archive/tail_search.h"

namespace zarn {

inline constexpr int CODE_COUNT = 314;
inline constexpr uint16_t WEIGHT_LIMIT = 0x7FFF;

struct CodeModel {
    std::array<uint16_t, CODE_COUNT + 1> code_at_rank;  // entry 0 unused
    std::array<uint16_t, CODE_COUNT> rank_of_code;
    std::array<uint16_t, CODE_COUNT + 1> rank_weight;  // entry 0 is the sentinel 0
    std::array<uint16_t, CODE_COUNT + 1> rank_tail;    // sum of the weights of higher ranks

    // Every code weighs 1; code x sits at rank x + 1; the total is 314.
    void reset();

    // The rank r with rank_tail[r] <= key < rank_tail[r - 1], for a key below
    // the total; a key of rank_tail[1] or more gives rank 1.
    int find_rank(uint16_t key) const { return first_not_above(rank_tail, 1, CODE_COUNT, key); }

    // Adapts the model after the code at `rank` was coded: halves every weight
    // first when the total has reached WEIGHT_LIMIT, moves the code to the
    // first rank of its run of equal weights, then adds 1 to its weight.
    void update(int rank);
};

}  // namespace zarn
