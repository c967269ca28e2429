// The coder half of the packer: turns a sequence of symbols (literal bytes
// and matches) into the coded stream the archive decoder reads. It keeps the
// same models as the decoder and mirrors its interval arithmetic step for
// step, so every bit it writes is a bit the decoder reads. The bits gather in
// a fixed buffer that goes to the sink each time it fills.
#pragma once

#include <array>
#include <cstdint>

#include "archive/offset_model.h"
#include "base/to_index.h"
#include "tools/packer/byte_stream.h"
#include "tools/packer/ranked_code_model.h"

namespace zarn {

class SymbolEncoder {
public:
    explicit SymbolEncoder(ByteSink& sink);

    void put_literal(uint8_t byte) { put_code(byte); }
    // A match of 3 to 60 bytes starting offset + 1 bytes back in the window
    // (offset 0 to 4095).
    void put_match(int length, int offset);
    // Ends the stream: the bits written, followed by ones (which is what the
    // decoder reads past the end), point into the final interval. Then the
    // rest of the buffer goes to the sink. False when any write failed.
    bool finish();

    // Whether the three bytes at `bytes` code shorter as three literals than
    // as a 3-byte match at `offset`, by the models as they stand: each literal
    // weighed after the ones before it have been counted, the match as its
    // length code and its offset.
    bool literals_code_shorter(const uint8_t* bytes, int offset) const;

    // The model's weight of `code` (a byte, or a match length + 253) and its
    // total, as they stand: the code's chance is weight / total.
    uint16_t code_weight(int code) const { return model_.weight(code); }
    uint16_t code_total() const { return model_.total(); }
    const RankedCodeModel& code_model() const { return model_; }

    // Bytes of the coded stream handed to the sink so far (all of them once
    // finished).
    uint64_t written() const { return written_; }

private:
    static constexpr int BUFFER_SIZE = 1 << 16;

    void put_code(int code);
    void renormalise();
    void emit(unsigned bit);
    void put_bits(uint32_t bits, int count);  // count <= 32, the last bit lowest
    void flush();

    ByteSink& sink_;
    bool failed_ = false;
    RankedCodeModel model_;
    OffsetModel offsets_;
    uint32_t lower_ = 0;
    uint32_t upper_;
    uint32_t pending_ = 0;  // bits owed after the next one, each its opposite
    uint64_t bits_ = 0;     // the low `bit_count_` bits wait to fill a byte
    int bit_count_ = 0;
    int used_ = 0;
    uint64_t written_ = 0;
    std::array<uint8_t, BUFFER_SIZE> buffer_;
};

}  // namespace zarn
