// Division by a model's total as one multiplication: for a divisor d of 2
// to 2^32 - 1 and r = ceil(2^64 / d), floor(x * r / 2^64) == floor(x / d) for
// every 32-bit x. (x * r / 2^64 = x / d + x * e / (d * 2^64) with 0 <= e < d,
// and the second term is below 1 / d, too small to reach the next integer.)
#pragma once

#include <cstdint>

namespace zarn {

#if defined(__SIZEOF_INT128__)
// The compiler's 128-bit integer, for the full product of two 64-bit words.
__extension__ typedef unsigned __int128 Uint128;
#endif

// ceil(2^64 / divisor), for a divisor of 2 or more.
inline constexpr uint64_t reciprocal_of(uint32_t divisor) { return UINT64_MAX / divisor + 1; }

// floor(numerator / d), given reciprocal_of(d).
inline uint32_t divide_by_reciprocal(uint32_t numerator, uint64_t reciprocal) {
#if defined(__SIZEOF_INT128__)
    return static_cast<uint32_t>((static_cast<Uint128>(numerator) * reciprocal) >> 64);
#else
    const uint64_t high = numerator * (reciprocal >> 32);
    const uint64_t low = numerator * (reciprocal & 0xFFFFFFFFu);
    return static_cast<uint32_t>((high + (low >> 32)) >> 32);
#endif
}

// floor(factor * t / d) for the numerators factor * t below 2^32, with the
// factor's part of the product made first: factor * reciprocal_of(d), split
// in 64-bit halves. Taking t * that product's top 64 bits is the same
// integer as (factor * t) * reciprocal_of(d), so the quotient is the same,
// and once the factor is known the quotient waits for t by one
// multiplication fewer.
struct ScaledReciprocal {
    uint64_t low;
    uint64_t high;
};

inline ScaledReciprocal scale_reciprocal(uint32_t factor, uint64_t reciprocal) {
#if defined(__SIZEOF_INT128__)
    const auto product = static_cast<Uint128>(factor) * reciprocal;
    return {static_cast<uint64_t>(product), static_cast<uint64_t>(product >> 64)};
#else
    const uint64_t low = factor * (reciprocal & 0xFFFFFFFFu);
    const uint64_t middle = factor * (reciprocal >> 32) + (low >> 32);
    return {(middle << 32) | (low & 0xFFFFFFFFu), middle >> 32};
#endif
}

inline uint32_t divide_scaled(uint32_t t, ScaledReciprocal scaled) {
#if defined(__SIZEOF_INT128__)
    const auto low_part = static_cast<uint64_t>((static_cast<Uint128>(t) * scaled.low) >> 64);
#else
    const uint64_t low = t * (scaled.low & 0xFFFFFFFFu);
    const uint64_t low_part = (t * (scaled.low >> 32) + (low >> 32)) >> 32;
#endif
    return static_cast<uint32_t>(t * scaled.high + low_part);
}

// reciprocal_of(t) at index t for every t from 2 to 0x7FFF (the code
// model's totals lie within), made once for the process.
const uint64_t* code_total_reciprocals();

}  // namespace zarn
