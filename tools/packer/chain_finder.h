// The fast parse's match finder: for a position of a byte buffer, the longest
// earlier match of 3 to MAX_MATCH bytes that starts within the last
// WINDOW_SIZE positions, and among equally long ones the nearest: the same
// match that trying every offset from the nearest out gives.
//
// Each position inserted joins three chains, newest first: of the positions
// whose first 3, 6 and 12 bytes hash alike. A search whose chain of three
// ends within SHORT_WALK positions walks it whole, as most do. Else it walks
// the chain of the longest prefix first: every position that shares 12 bytes
// or more with the one searched is on that chain, so when the chain holds
// such a match, the longest and nearest of the window is among its
// positions; only when it holds none does the search go down to the next
// chain, and there a match one byte short of the prefix above is as long as
// one can be, which ends the walk. So a search walks few positions that
// share many bytes, not every position that shares three; on random letters
// from "ab" (eight strings of three bytes) the chain of three is seldom
// walked.
//
// No walk is cut short, so no match is ever missed; a walk meets each
// position of the window once at most, and on most inputs a few.
//
// Adding a position costs a hash and two stores a chain, and only the
// positions where a symbol starts are searched. When the caller moves the
// buffer's bytes down by a multiple of WINDOW_SIZE, `slide` moves every
// position kept with them.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "archive/coder_constants.h"
#include "base/to_index.h"
#include "tools/packer/match_finder.h"

namespace zarn {

class ChainFinder {
public:
    // A chain of three bytes this short is walked whole, first.
    static constexpr int SHORT_WALK = 8;

    explicit ChainFinder(std::span<const uint8_t> buffer);

    // Adds positions `from` to `to` - 1, the buffer holding `end` bytes
    // (each position at least MIN_MATCH before it). Positions are added in
    // increasing order, each once; some may be left out.
    void insert(int from, int to, int end);

    // The longest match for p, of at most `limit` bytes (MIN_MATCH <= limit
    // <= MAX_MATCH, and p + limit within the buffer), among the positions
    // p - WINDOW_SIZE .. p - 1 added so far; among equally long ones, the
    // nearest.
    Match longest(int p, int limit) const;

    // The caller moved the bytes at `shift` and above down to 0 (`shift` a
    // multiple of WINDOW_SIZE): positions move with them, older ones are
    // forgotten.
    void slide(int shift);

private:
    static constexpr int LEVELS = 3;
    static constexpr std::array<int, LEVELS> PREFIX = {3, 6, 12};
    // The chain of three bytes holds the most positions: its heads are the
    // most. Each level's heads lie after the level's before.
    static constexpr std::array<int, LEVELS> HASH_BITS = {14, 12, 12};
    static constexpr std::array<int, LEVELS> HEADS_AT = {0, 1 << 14, (1 << 14) + (1 << 12)};
    static constexpr int HEADS = (1 << 14) + 2 * (1 << 12);

    // Where the head of p's chain of LEVEL is.
    template <int LEVEL>
    size_t hash_of(int p) const;
    size_t hash_of(int level, int p) const;
    void insert(int p, int available);
    void link(int level, size_t head_at, int p);
    template <int LEVEL>
    static size_t head_of(uint64_t mixed) {
        return HEADS_AT[LEVEL] + static_cast<size_t>(mixed >> (64 - HASH_BITS[LEVEL]));
    }

    std::span<const uint8_t> buffer_;
    std::array<int32_t, HEADS> heads_;  // newest position of each level's hash
    // For position q, at q mod WINDOW_SIZE: the one before it on each chain.
    // An entry is only read once its position was added (a walk reaches
    // added positions alone, and the first slide comes after more than a
    // window of them), so the chains start uncleared.
    std::array<std::array<int32_t, WINDOW_SIZE>, LEVELS> chains_;
};

}  // namespace zarn
