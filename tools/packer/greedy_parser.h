// The default parse, greedy with one step of look-ahead: each match is the
// longest the window holds, the nearest of equally long ones; a 3-byte match
// that codes longer than its three bytes as literals gives way to a literal,
// and so does a match shorter than 16 bytes when the next byte starts one two
// or more bytes longer. It codes through its own encoder as it goes.
#pragma once

#include <array>
#include <cstdint>

#include "archive/coder_constants.h"
#include "tools/packer/byte_stream.h"
#include "tools/packer/match_finder.h"
#include "tools/packer/symbol_encoder.h"

namespace zarn {

// The longest match found for each of the last RING positions added, at the
// position mod RING (a divisor of MatchFinder::CYCLE, so a slide of the
// buffer keeps every entry's place).
struct LongestMatches {
    static constexpr int RING = MatchFinder::CYCLE;
    std::array<Match, RING> at;

    Match& of(int p) { return at[to_index(p & (RING - 1))]; }
    const Match& of(int p) const { return at[to_index(p & (RING - 1))]; }
    void slide(int shift) {
        for (Match& m : at) m.position -= shift;
    }
};

class GreedyParser {
public:
    // Codes from buffer position `start` on into `sink`.
    GreedyParser(ByteSink& sink, int start) : encoder_(sink), cursor_(start) {}

    // Codes the symbols from the cursor on, as long as the matches their
    // choice needs are known: those of the positions below `known`, or every
    // one when `known` is the end of the input (`at_end`).
    void advance(const uint8_t* buffer, const LongestMatches& longest, int known, bool at_end);

    // The next position to code.
    int cursor() const { return cursor_; }
    // The buffer's bytes moved down by `shift`.
    void slide(int shift) {
        cursor_ -= shift;
        next_.position -= shift;
    }

    const SymbolEncoder& encoder() const { return encoder_; }
    bool finish() { return encoder_.finish(); }

private:
    Match usable_match(const uint8_t* buffer, const LongestMatches& longest, int p) const;

    SymbolEncoder encoder_;
    int cursor_;
    // The match already found for the cursor, when the last step looked
    // ahead to it.
    bool have_next_ = false;
    Match next_;
};

}  // namespace zarn
