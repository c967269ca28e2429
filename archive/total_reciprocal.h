// Division by a model's total as one multiplication: for a divisor d of 2
// to 2^32 - 1 and r = ceil(2^64 / d), floor(x * r / 2^64) == floor(x / d) for
// every 32-bit x. (x * r / 2^64 = x / d + x * e / (d * 2^64) with 0 <= e < d,
// and the second term is below 1 / d, too small to reach the next integer.)
#pragma once

#include <cstdint>

namespace zarn {

// ceil(2^64 / divisor), for a divisor of 2 or more.
inline constexpr uint64_t reciprocal_of(uint32_t divisor) { return UINT64_MAX / divisor + 1; }

// floor(numerator / d), given reciprocal_of(d).
inline uint32_t divide_by_reciprocal(uint32_t numerator, uint64_t reciprocal) {
#if defined(__SIZEOF_INT128__)
    return static_cast<uint32_t>((static_cast<unsigned __int128>(numerator) * reciprocal) >> 64);
#else
    const uint64_t high = numerator * (reciprocal >> 32);
    const uint64_t low = numerator * (reciprocal & 0xFFFFFFFFu);
    return static_cast<uint32_t>((high + (low >> 32)) >> 32);
#endif
}

// reciprocal_of(t) at index t for every t from 2 to 0x7FFF (the code
// model's totals lie within), made once for the process.
const uint64_t* code_total_reciprocals();

}  // namespace zarn
