// The parse of `--best`: a block of positions at a time, the symbols that
// cost least in all by the price model, found by dynamic programming
// forward over the block and HORIZON positions past it. Every position is
// reached by a literal from the one before or by a match from an earlier one,
// of every length up to the longest the window holds there, each at the
// nearest offset for its length (a nearer offset never costs more); the
// cheapest way to each position is kept, and of the way to the span's end the
// symbols that start within the block are coded (the next block starts where
// they end). The codes' prices are those of the encoder's model as the block
// starts, so they follow the model as it adapts.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "base/to_index.h"
#include "tools/packer/byte_stream.h"
#include "tools/packer/match_finder.h"
#include "tools/packer/price_model.h"
#include "tools/packer/symbol_encoder.h"

namespace zarn {

// The matches of every length for the last RING positions added, at the
// position mod RING (a divisor of MatchFinder::CYCLE, so a slide of the
// buffer keeps every entry's place).
struct MatchRing {
    static constexpr int RING = MatchFinder::CYCLE;
    std::array<MatchList, RING> lists;

    MatchList& at(int p) { return lists[to_index(p & (RING - 1))]; }
    const MatchList& at(int p) const { return lists[to_index(p & (RING - 1))]; }
    void slide(int shift);
};

class OptimalParser {
public:
    static constexpr int BLOCK = 2048;
    static constexpr int HORIZON = 512;
    static constexpr int SPAN = BLOCK + HORIZON;

    explicit OptimalParser(ByteSink& sink) : encoder_(sink) {}

    // Parses positions start .. end - 1 of `buffer` (at most SPAN of them),
    // matches.at(i) being the matches of position i, and codes the symbols
    // that start within the first BLOCK, or all of them when `to_end`.
    // Returns where the coded symbols end.
    int parse(const uint8_t* buffer, int start, int end, bool to_end, const MatchRing& matches);

    const SymbolEncoder& encoder() const { return encoder_; }
    bool finish() { return encoder_.finish(); }

private:
    // The cheapest way found to a position: its price from the block's start
    // and the last symbol, a literal (length 1) or a match.
    struct Way {
        uint32_t price;
        uint16_t length;
        uint16_t offset;
    };

    // The cheapest ways to each of positions 1 .. n from the span's start,
    // by the prices as they stand; then the ends of the symbols of the way
    // to n, in ends_ (the last first), and their count.
    void find_ways(const uint8_t* buffer, int start, int n, const MatchRing& matches);
    int trace_back(int n);

    SymbolEncoder encoder_;
    PriceModel prices_;
    std::array<Way, SPAN + 1> ways_;
    std::array<uint16_t, SPAN> ends_;  // where the chosen symbols end, the last first
};

}  // namespace zarn
