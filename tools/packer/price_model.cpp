#include "tools/packer/price_model.h"

#include <bit>

namespace zarn {

namespace {

// log2(x) in 1/65536 units, for x from 1 to 2^16, by squaring: with x =
// 2^whole * y and y in [1, 2), each squaring of y that reaches 2 or more
// is a 1 bit of log2(y), which it halves. Integers alone, so the packer needs
// no maths library.
constexpr uint32_t log2_fixed(uint32_t x) {
    const int whole = 31 - std::countl_zero(x);
    uint64_t y = (uint64_t{x} << 31) >> whole;  // y * 2^31
    auto result = static_cast<uint32_t>(whole) << 16;
    for (int bit = 15; bit >= 0; --bit) {
        y = (y * y) >> 31;
        if (y >= uint64_t{2} << 31) {
            y >>= 1;
            result |= 1u << bit;
        }
    }
    return result;
}

static_assert(log2_fixed(1) == 0 && log2_fixed(2) == 1u << 16 && log2_fixed(32768) == 15u << 16);
static_assert(log2_fixed(3) == 103872);  // log2(3) = 1.58496..., times 65536 is 103872.2

// log2(total / weight) bits, in price units, rounded.
uint32_t price_of(uint32_t weight, uint32_t total) {
    constexpr uint32_t SHIFT = 16 - std::countr_zero(PRICE_UNIT);
    return (log2_fixed(total) - log2_fixed(weight) + (1u << (SHIFT - 1))) >> SHIFT;
}

}  // namespace

PriceModel::PriceModel() {
    OffsetModel offsets;
    offsets.reset();
    for (int o = 0; o < OFFSET_COUNT; ++o) {
        const uint32_t weight = offsets.offset_tail[to_index(o)] - offsets.offset_tail[to_index(o + 1)];
        offset_[to_index(o)] = price_of(weight, OFFSET_TOTAL);
    }
    for (uint32_t& price : code_) price = price_of(1, CODE_COUNT);
}

void PriceModel::refresh(const RankedCodeModel& model) {
    const uint32_t total = model.total();
    for (int code = 0; code < CODE_COUNT; ++code) code_[to_index(code)] = price_of(model.weight(code), total);
}

}  // namespace zarn
