// Finds, for a position of a byte buffer, the longest earlier match of 3 to
// MAX_MATCH bytes that starts within the last WINDOW_SIZE positions, and among
// equally long ones the nearest: the one whose offset codes shortest. It gives
// the same match that trying every offset from the nearest out gives.
//
// Positions index a buffer the caller owns and fills. Each position inserted
// joins the chain of positions whose first three bytes hash alike, newest
// first; a search walks that chain out to the window's far end, so adding a
// position costs two stores and only the positions where a symbol starts are
// searched. When the caller moves the buffer's bytes down to make room,
// `slide` moves every position kept with them.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "archive/coder_constants.h"
#include "base/to_index.h"

namespace zarn {

struct Match {
    int length = 0;    // below MIN_MATCH when there is no match of MIN_MATCH bytes or more
    int position = 0;  // where the match starts in the buffer
};

class MatchFinder {
public:
    explicit MatchFinder(std::span<const uint8_t> buffer);

    // Adds position p; its first three bytes must be in the buffer. Positions
    // are added in increasing order, each once.
    void insert(int p) {
        int32_t& head = heads_[hash_of(p)];
        chain_[to_index(p & WINDOW_MASK)] = head;
        head = p;
    }

    // The longest match for p, of at most `limit` bytes (limit <= MAX_MATCH,
    // and p + limit within the buffer), among the positions p - WINDOW_SIZE ..
    // p - 1 added so far; among equally long ones, the nearest.
    Match longest(int p, int limit) const;

    // The caller moved the bytes at `shift` and above down to 0: positions
    // still in the window move with them, older ones are forgotten.
    void slide(int shift);

private:
    static constexpr int HASH_BITS = 14;
    static constexpr int32_t NONE = INT32_MIN / 2;  // below every window, and stays below when slid

    size_t hash_of(int p) const {
        const uint8_t* bytes = &buffer_[to_index(p)];
        const uint32_t three = uint32_t{bytes[0]} << 16 | uint32_t{bytes[1]} << 8 | bytes[2];
        return (three * 2654435761u) >> (32 - HASH_BITS);
    }

    std::span<const uint8_t> buffer_;
    std::array<int32_t, 1 << HASH_BITS> heads_;  // newest position of each hash
    std::array<int32_t, WINDOW_SIZE> chain_;     // for position q, at q mod WINDOW_SIZE: the one before it
};

}  // namespace zarn
