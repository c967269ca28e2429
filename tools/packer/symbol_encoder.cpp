#include "tools/packer/symbol_encoder.h"

#include "archive/coder_constants.h"

namespace zarn {

SymbolEncoder::SymbolEncoder(std::vector<uint8_t>& out) : out_(out), lower_(0), upper_(WHOLE) {
    codes_.reset();
    offsets_.reset();
}

void SymbolEncoder::put_literal(uint8_t byte) { put_code(byte); }

void SymbolEncoder::put_match(int length, int offset) {
    put_code(length + MATCH_CODE_BIAS);
    encode(offsets_.offset_tail[offset + 1], offsets_.offset_tail[offset], offsets_.offset_tail[0]);
}

void SymbolEncoder::put_code(int code) {
    const int rank = codes_.rank_of_code[code];
    encode(codes_.rank_tail[rank], codes_.rank_tail[rank - 1], codes_.rank_tail[0]);
    codes_.update(rank);
}

// Narrows the interval to [low, high) out of total, then doubles it back up
// in the decoder's order of cases; each doubling is one bit.
void SymbolEncoder::encode(uint32_t low, uint32_t high, uint32_t total) {
    const uint32_t range = upper_ - lower_;
    upper_ = lower_ + (range * high) / total;
    lower_ = lower_ + (range * low) / total;
    for (;;) {
        if (lower_ >= HALF) {
            emit(1);
            lower_ -= HALF;
            upper_ -= HALF;
        } else if (lower_ >= QUARTER && upper_ <= THREE_QUARTERS) {
            ++pending_;
            lower_ -= QUARTER;
            upper_ -= QUARTER;
        } else if (upper_ > HALF) {
            break;
        } else {
            emit(0);
        }
        lower_ = 2 * lower_;
        upper_ = 2 * upper_;
    }
}

// The interval straddles HALF and is not inside the middle half, so it holds
// the second quarter boundary it is nearest: "01" then ones lands just below
// HALF (fine when lower < QUARTER), "10" then ones on THREE_QUARTERS - 1 and
// up (fine when upper > THREE_QUARTERS). The last byte is padded with ones.
void SymbolEncoder::finish() {
    ++pending_;
    emit(lower_ < QUARTER ? 0 : 1);
    if (mask_ != 0x80) {
        out_.push_back(static_cast<uint8_t>(byte_ | (mask_ * 2 - 1)));
        byte_ = 0;
        mask_ = 0x80;
    }
}

void SymbolEncoder::put_bit(unsigned bit) {
    if (bit != 0) byte_ |= mask_;
    mask_ >>= 1;
    if (mask_ == 0) {
        out_.push_back(byte_);
        byte_ = 0;
        mask_ = 0x80;
    }
}

void SymbolEncoder::emit(unsigned bit) {
    put_bit(bit);
    for (; pending_ > 0; --pending_) put_bit(bit ^ 1);
}

}  // namespace zarn
