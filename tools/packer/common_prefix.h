// How many bytes two places of a buffer share from their start: the match
// finders' one comparison.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

namespace zarn {

// Length of the common prefix of a and b, up to `limit` bytes, eight bytes at
// a time while both have eight left before the limit.
[[gnu::always_inline]] inline int common_prefix(const uint8_t* a, const uint8_t* b, int limit) {
    int n = 0;
    while (n + 8 <= limit) {
        uint64_t x;
        uint64_t y;
        std::memcpy(&x, a + n, 8);
        std::memcpy(&y, b + n, 8);
        if (x != y) {
            if constexpr (std::endian::native == std::endian::little) {
                return n + std::countr_zero(x ^ y) / 8;
            } else {
                return n + std::countl_zero(x ^ y) / 8;
            }
        }
        n += 8;
    }
    while (n < limit && a[n] == b[n]) ++n;
    return n;
}

}  // namespace zarn
