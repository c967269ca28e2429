#include "tools/packer/symbol_encoder.h"

#include <bit>

#include "archive/coder_constants.h"
#include "archive/total_reciprocal.h"
#include "base/to_index.h"

namespace zarn {

SymbolEncoder::SymbolEncoder(ByteSink& sink) : sink_(sink), upper_(WHOLE) {
    model_.reset();
    offsets_.reset();
}

void SymbolEncoder::put_match(int length, int offset) {
    put_code(length + MATCH_CODE_BIAS);
    // The offset total is a constant: the divisions by it are multiplications.
    const uint32_t range = upper_ - lower_;
    upper_ = lower_ + (range * offsets_.offset_tail[to_index(offset)]) / OFFSET_TOTAL;
    lower_ = lower_ + (range * offsets_.offset_tail[to_index(offset + 1)]) / OFFSET_TOTAL;
    renormalise();
}

// Narrows the interval to the code's, as the decoder does, dividing by the
// total through its reciprocal; then the model counts the code.
void SymbolEncoder::put_code(int code) {
    const FastCodeModel& codes = model_.codes;
    const int rank = model_.rank(code);
    const uint32_t range = upper_ - lower_;
    const uint64_t reciprocal = codes.total_reciprocal();
    upper_ = lower_ + divide_by_reciprocal(range * codes.rank_tail(rank - 1), reciprocal);
    lower_ = lower_ + divide_by_reciprocal(range * codes.rank_tail(rank), reciprocal);
    renormalise();
    model_.count(code);
}

bool SymbolEncoder::literals_code_shorter(const uint8_t* bytes, int offset) const {
    const auto weight = [this](int code) -> uint64_t { return code_weight(code); };
    const uint64_t total = model_.total();
    const uint64_t first = weight(bytes[0]);
    const uint64_t second = weight(bytes[1]) + (bytes[1] == bytes[0]);
    const uint64_t third = weight(bytes[2]) + (bytes[2] == bytes[0]) + (bytes[2] == bytes[1]);
    const uint64_t match = weight(FIRST_MATCH_CODE);
    const uint64_t offset_weight = offsets_.offset_tail[to_index(offset)] - offsets_.offset_tail[to_index(offset + 1)];
    // The literals' chance, first * second * third / (total (total + 1)
    // (total + 2)), against the match's, match / total * offset_weight /
    // OFFSET_TOTAL, with the denominators multiplied out: below 2^61 on each
    // side, as every weight is below 2^15.
    return first * second * third * OFFSET_TOTAL > match * offset_weight * (total + 1) * (total + 2);
}

// Doubles the interval back up to more than a quarter, writing its bits, in
// three steps where the decoder's loop takes one bit at a time:
// - While the top bits of lower and upper - 1 agree, each doubling writes
//   that bit: all of those bits go at once. (Where the interval lies within
//   [QUARTER, HALF), the decoder's order of cases takes it as the middle
//   half instead: a bit owed and the second bit dropped. The owed 1 then
//   follows the next 0 written, just where writing the shared bits puts it,
//   so the bits and the interval come out the same.)
// - Then lower < HALF <= upper - 1; while lower >= QUARTER and upper <=
//   THREE_QUARTERS, the middle half is doubled and a bit is owed.
// - Otherwise the interval is more than a quarter: done.
void SymbolEncoder::renormalise() {
    constexpr int BITS = 17;  // lower and upper - 1 are below WHOLE
    uint32_t low = lower_;
    uint32_t high = upper_ - 1;
    const uint32_t differ = low ^ high;
    const int shared = differ == 0 ? BITS : std::countl_zero(differ) - (32 - BITS);
    if (shared > 0) {
        const uint32_t bits = low >> (BITS - shared);
        emit(bits >> (shared - 1));
        if (shared > 1) put_bits(bits & ((1u << (shared - 1)) - 1), shared - 1);
        low = (low << shared) & (WHOLE - 1);
        high = ((high << shared) | ((1u << shared) - 1)) & (WHOLE - 1);
    }
    while (low >= QUARTER && high < THREE_QUARTERS) {
        ++pending_;
        low = 2 * (low - QUARTER);
        high = 2 * (high - QUARTER) + 1;
    }
    lower_ = low;
    upper_ = high + 1;
}

// The interval straddles HALF and is not inside the middle half, so it holds
// the second quarter boundary it is nearest: "01" then ones lands just below
// HALF (fine when lower < QUARTER), "10" then ones on THREE_QUARTERS - 1 and
// up (fine when upper > THREE_QUARTERS). The last byte is padded with ones.
bool SymbolEncoder::finish() {
    ++pending_;
    emit(lower_ < QUARTER ? 0 : 1);
    if (bit_count_ > 0) put_bits((1u << (8 - bit_count_)) - 1, 8 - bit_count_);
    flush();
    return !failed_;
}

// The bit, then the pending bits, each its opposite.
void SymbolEncoder::emit(unsigned bit) {
    put_bits(bit, 1);
    const uint32_t owed = bit != 0 ? 0 : 0xFFFFFFFFu;
    for (; pending_ >= 32; pending_ -= 32) put_bits(owed, 32);
    if (pending_ > 0) put_bits(owed >> (32 - pending_), static_cast<int>(pending_));
    pending_ = 0;
}

void SymbolEncoder::put_bits(uint32_t bits, int count) {
    bits_ = bits_ << count | bits;
    bit_count_ += count;
    while (bit_count_ >= 8) {
        bit_count_ -= 8;
        buffer_[to_index(used_++)] = static_cast<uint8_t>(bits_ >> bit_count_);
        if (used_ == BUFFER_SIZE) flush();
    }
}

void SymbolEncoder::flush() {
    if (used_ > 0 && !failed_) failed_ = !sink_.write(std::span(buffer_.data(), static_cast<size_t>(used_)));
    written_ += static_cast<uint64_t>(used_);
    used_ = 0;
}

}  // namespace zarn
