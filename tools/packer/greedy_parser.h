// The default parse, greedy with one step of look-ahead: each match is the
// longest the window holds, the nearest of equally long ones; a 3-byte match
// that codes longer than its three bytes as literals gives way to a literal,
// and so does a match shorter than 16 bytes when the next byte starts one two
// or more bytes longer. It keeps its own match finder over the buffer and
// codes through its own encoder as it goes.
#pragma once

#include <cstdint>
#include <span>

#include "archive/coder_constants.h"
#include "tools/packer/byte_stream.h"
#include "tools/packer/chain_finder.h"
#include "tools/packer/match_finder.h"
#include "tools/packer/symbol_encoder.h"

namespace zarn {

class GreedyParser {
public:
    // Codes from position `start` of `buffer` on into `sink`; the positions
    // before it are the window's.
    GreedyParser(ByteSink& sink, std::span<const uint8_t> buffer, int start)
        : encoder_(sink), finder_(buffer), buffer_(buffer), cursor_(start) {}

    // Codes the symbols from the cursor on, as long as their choice needs no
    // byte at or past `known` + MAX_MATCH, the buffer holding `end` bytes; at
    // the end of the input (`at_end`, `known` == `end`) the rest.
    void advance(int known, int end, bool at_end);

    // The next position to code.
    int cursor() const { return cursor_; }
    // The buffer's bytes moved down by `shift`, a multiple of WINDOW_SIZE.
    void slide(int shift) {
        finder_.slide(shift);
        cursor_ -= shift;
        added_ -= shift;
        next_.position -= shift;
    }

    const SymbolEncoder& encoder() const { return encoder_; }
    bool finish() { return encoder_.finish(); }

private:
    void add_up_to(int p, int end);  // puts positions up to p - 1 in the finder
    Match usable_match(int p, int end);

    SymbolEncoder encoder_;
    ChainFinder finder_;
    std::span<const uint8_t> buffer_;
    int cursor_;
    int added_ = 0;  // positions below this are in the finder
    // The match already found for the cursor, when the last step looked
    // ahead to it.
    bool have_next_ = false;
    Match next_;
};

}  // namespace zarn
