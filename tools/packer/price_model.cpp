#include "tools/packer/price_model.h"

#include <cmath>

namespace zarn {

namespace {

// log2(total / weight) bits, in price units.
uint32_t price_of(uint32_t weight, uint32_t total) {
    return static_cast<uint32_t>(std::lround(std::log2(static_cast<double>(total) / weight) * PRICE_UNIT));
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

void PriceModel::refresh(const SymbolEncoder& encoder) {
    const uint32_t total = encoder.code_total();
    for (int code = 0; code < CODE_COUNT; ++code) code_[to_index(code)] = price_of(encoder.code_weight(code), total);
}

}  // namespace zarn
