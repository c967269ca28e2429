// The coder half of the packer: turns a sequence of symbols (literal bytes
// and matches) into the coded stream the archive decoder reads. It keeps the
// same models as the decoder and mirrors its interval arithmetic step for
// step, so every bit it writes is a bit the decoder reads.
#pragma once

#include <cstdint>
#include <vector>

#include "archive/code_model.h"
#include "archive/offset_model.h"

namespace zarn {

class SymbolEncoder {
public:
    // Appends the coded stream to `out`.
    explicit SymbolEncoder(std::vector<uint8_t>& out);

    void put_literal(uint8_t byte);
    // A match of 3 to 60 bytes starting offset + 1 bytes back in the window
    // (offset 0 to 4095).
    void put_match(int length, int offset);
    // Ends the stream: the bits written, followed by ones (which is what the
    // decoder reads past the end), point into the final interval.
    void finish();

private:
    void put_code(int code);
    void encode(uint32_t low, uint32_t high, uint32_t total);
    void put_bit(unsigned bit);
    void emit(unsigned bit);

    std::vector<uint8_t>& out_;
    CodeModel codes_;
    OffsetModel offsets_;
    uint32_t lower_;
    uint32_t upper_;
    uint32_t pending_ = 0;   // bits owed after the next one, each its opposite
    uint8_t byte_ = 0;
    uint8_t mask_ = 0x80;
};

}  // namespace zarn
