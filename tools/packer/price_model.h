// What each symbol of the coded stream costs, in 1/PRICE_UNIT bits: a code
// (a literal byte, or a match length) of weight w in the code model's total t
// costs log2(t / w) bits, as the models of the encoder stand when the prices
// are refreshed; a match's offset costs log2(OFFSET_TOTAL / its weight) by
// the fixed offset model.
#pragma once

#include <array>
#include <cstdint>

#include "archive/code_model.h"
#include "archive/coder_constants.h"
#include "archive/offset_model.h"
#include "base/to_index.h"
#include "tools/packer/ranked_code_model.h"

namespace zarn {

inline constexpr uint32_t PRICE_UNIT = 256;

class PriceModel {
public:
    // The offsets' prices; the codes' are those of a fresh model.
    PriceModel();

    // The codes' prices by `model` as it stands.
    void refresh(const RankedCodeModel& model);

    uint32_t literal(uint8_t byte) const { return code_[byte]; }
    // A match's length code alone, and its offset alone (offset 0 to 4095:
    // the match starts offset + 1 bytes back).
    uint32_t length(int length) const { return code_[to_index(length + MATCH_CODE_BIAS)]; }
    uint32_t offset(int offset) const { return offset_[to_index(offset)]; }

private:
    std::array<uint32_t, CODE_COUNT> code_;
    std::array<uint32_t, OFFSET_COUNT> offset_;
};

}  // namespace zarn
