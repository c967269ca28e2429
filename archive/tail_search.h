// The search both models make: in a table whose entries do not increase
// with the index, the first index from lo to hi whose entry is not above the
// key (hi when none before it is). A binary search, at most log2(hi - lo + 1)
// steps.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "base/to_index.h"

namespace zarn {

template <std::size_t N>
constexpr int first_not_above(const std::array<uint16_t, N>& table, int lo, int hi, uint16_t key) {
    while (lo < hi) {
        const int mid = (lo + hi) / 2;
        if (table[to_index(mid)] > key) {
            lo = mid + 1;
        } else {
            hi = mid;
        }
    }
    return lo;
}

}  // namespace zarn
