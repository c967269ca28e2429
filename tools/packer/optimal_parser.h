// The parse of `--best`: a block of positions at a time, the symbols that
// cost least in all by the price model, found by dynamic programming
// forward over the block. Every position is reached by a literal from the
// one before or by a match from an earlier one, of every length up to the
// longest the window holds there, each at the nearest offset for its length
// (a nearer offset never costs more); the cheapest way to each position is
// kept, and the way to the block's end is coded. The codes' prices are those
// of the encoder's model as the block starts, so they follow the model as it
// adapts; a match is cut short at the block's end.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "tools/packer/byte_stream.h"
#include "tools/packer/match_finder.h"
#include "tools/packer/price_model.h"
#include "tools/packer/symbol_encoder.h"

namespace zarn {

class OptimalParser {
public:
    static constexpr int MAX_BLOCK = 4096;

    explicit OptimalParser(ByteSink& sink) : encoder_(sink) {}

    // Codes positions start .. end - 1 of `buffer` (at most MAX_BLOCK of
    // them), matches[i - start] being the matches of position i.
    void parse(const uint8_t* buffer, int start, int end, std::span<const MatchList> matches);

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

    SymbolEncoder encoder_;
    PriceModel prices_;
    std::array<Way, MAX_BLOCK + 1> ways_;
    std::array<uint16_t, MAX_BLOCK> ends_;  // where the chosen symbols end, the last first
};

}  // namespace zarn
