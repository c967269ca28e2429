/*
 * The first call computes the reciprocals, under the thread-safe initialization of a local static.
 */
#include "archive/total_reciprocal.h"

#include <array>

namespace zarn {

const uint64_t* code_total_reciprocals() {
    static const std::array<uint64_t, 0x8000> table = [] {
        std::array<uint64_t, 0x8000> t{};
        // Divisor 1 would need 2^64, which wraps to 0.
        for (uint32_t d = 2; d < t.size(); ++d) t[d] = reciprocal_of(d);
        return t;
    }();
    return table.data();
}

}  // namespace zarn
