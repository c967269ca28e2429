// Finds, for each position of a byte buffer in turn, the earlier matches of 3
// to MAX_MATCH bytes that start within the last WINDOW_SIZE positions: the
// longest, the nearest of equally long ones (the one whose offset codes
// shortest), and for the price-based parse the nearest of every length. It
// gives the matches that trying every offset from the nearest out gives.
//
// Positions index a buffer the caller owns and fills. They are kept in binary
// search trees, one for each hash of a position's first three bytes, ordered
// by the bytes from each position (MAX_MATCH of them at most), with every
// node newer than the nodes below it. Adding a position is one walk from its
// tree's root: the new position becomes the root, and the nodes met are
// split into its smaller and its larger side. The positions that share n or
// more bytes with the new one lie together in the order, so the newest of
// them is on that walk, and as the walk meets nodes newest first, the first
// node met that shares n bytes is the nearest one that does.
//
// A walk ends at a node older than the window (all below it are older still),
// at a node that shares all `limit` bytes (the new position takes its place:
// it is nearer, and no later search can tell the two apart), or after
// MAX_STEPS nodes. Only contrived inputs build trees that deep; the nodes
// below are then dropped, and a later match may be missed. So the work per
// position is bounded whatever the input.
//
// When the caller moves the buffer's bytes down to make room (by a multiple
// of CYCLE), `slide` moves every position kept with them.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <span>

#include "archive/coder_constants.h"
#include "base/to_index.h"

namespace zarn {

// No position: below every window, and still below once slid. Its four bytes
// are alike, so a table of it is laid by memset.
inline constexpr int32_t NO_POSITION = static_cast<int32_t>(0xC0C0C0C0u);

template <size_t N>
void clear_positions(std::array<int32_t, N>& table) {
    std::memset(table.data(), 0xC0, sizeof table);
}

// Positions HIDDEN_FROM .. HIDDEN_TO - 1 of the initial window, as the packer
// lays it out (60 zero bytes, then 4036 spaces), each start with the same
// MAX_MATCH spaces as HIDDEN_TO, which is nearer than all of them: no search
// takes one, so none need be added to a finder.
inline constexpr int HIDDEN_FROM = MAX_MATCH;
inline constexpr int HIDDEN_TO = WINDOW_START;
constexpr bool same_as_a_nearer_one(int p) { return p >= HIDDEN_FROM && p < HIDDEN_TO; }

struct Match {
    int length = 0;    // below MIN_MATCH when there is no match of MIN_MATCH bytes or more
    int position = 0;  // where the match starts in the buffer
};

// The nearest match of each length for one position, by increasing length:
// for a length from matches[k - 1].length + 1 (or MIN_MATCH) to
// matches[k].length, matches[k] is the nearest match at least that long.
struct MatchList {
    std::array<Match, MAX_MATCH - MIN_MATCH + 1> matches;
    int count = 0;
};

class MatchFinder {
public:
    // Nodes live in slots of q mod CYCLE: two windows, so that the oldest
    // position still in the window keeps its slot while the newest is added.
    static constexpr int CYCLE = 2 * WINDOW_SIZE;
    static constexpr int MAX_STEPS = 256;

    explicit MatchFinder(std::span<const uint8_t> buffer);

    // Adds position p, comparing `limit` bytes from it (MIN_MATCH <= limit <=
    // MAX_MATCH, p + limit within the buffer; MAX_MATCH unless the input ends
    // sooner), and gives the longest match for p of at most `limit` bytes
    // among the positions p - WINDOW_SIZE .. p - 1 added before; among
    // equally long ones, the nearest. Positions are added in increasing
    // order, each once.
    Match add(int p, int limit);
    // The same, with the nearest match of every length in `list`.
    Match add(int p, int limit, MatchList& list);

    // The caller moved the bytes at `shift` and above down to 0 (`shift` a
    // multiple of CYCLE): positions move with them, older ones are forgotten.
    void slide(int shift);

private:
    static constexpr int HASH_BITS = 14;

    size_t hash_of(int p) const {
        const uint8_t* bytes = &buffer_[to_index(p)];
        const uint32_t three = uint32_t{bytes[0]} << 16 | uint32_t{bytes[1]} << 8 | bytes[2];
        return (three * 2654435761u) >> (32 - HASH_BITS);
    }
    static size_t slot_of(int32_t q) { return static_cast<size_t>(q & (CYCLE - 1)) * 2; }

    template <class Record>
    Match walk(int p, int limit, Record record);

    std::span<const uint8_t> buffer_;
    std::array<int32_t, 1 << HASH_BITS> roots_;  // newest position of each hash: its tree's root
    // For position q, at slot_of(q): the roots of its smaller and its larger subtree.
    std::array<int32_t, 2 * CYCLE> children_;
};

}  // namespace zarn
