// Finds, for each position of a byte sequence, the longest earlier match of up
// to MAX_MATCH bytes that starts within the last WINDOW_SIZE positions: the
// same length a brute-force search over every offset gives, whenever that is
// two bytes or more (shorter matches are of no use to the coder).
//
// Positions index one linear buffer: the window's initial contents (as the
// decoder sees them, oldest first: 60 zero bytes, then 4036 spaces) followed
// by the data. Each position is a key of its next MAX_MATCH bytes (fewer at
// the end of the buffer). The window's keys are kept in binary search trees,
// one for each pair of first bytes; the longest match of a new key is always
// found on the path that inserts it into the tree of its first two bytes.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "archive/coder_constants.h"

namespace zarn {

struct Match {
    int length = 0;     // below 2 when no match of two bytes or more exists
    int position = 0;   // where the match starts in the buffer
};

class MatchFinder {
public:
    explicit MatchFinder(std::span<const uint8_t> buffer);

    // Adds position p (each position once, in increasing order) and returns
    // the longest match for it among the positions p - WINDOW_SIZE .. p - 1;
    // among equally long ones, the nearest one found. Position p - WINDOW_SIZE
    // then leaves the window.
    Match insert(int p);

private:
    static constexpr int NODE_COUNT = 2 * WINDOW_SIZE;   // a slot for each position in the window, and one more
    static constexpr int NODE_MASK = NODE_COUNT - 1;
    static constexpr int32_t NONE = -1;
    static constexpr int TREE_COUNT = 256 * 256;         // one tree for each pair of first bytes

    // A position's node is the slot p & NODE_MASK; `position` tells a slot
    // still in a tree from the earlier position that had it.
    struct Node {
        int32_t left;
        int32_t right;
        int32_t parent;
        int32_t position;
        bool in_tree;
    };

    int tree_of(int p) const { return buffer_[p] << 8 | buffer_[p + 1]; }
    void remove(int p);
    void replace_node(int old_slot, int new_slot);
    int32_t& link_to(int slot);   // the parent's link (or the tree's root) that holds slot

    std::span<const uint8_t> buffer_;
    std::array<int32_t, TREE_COUNT> roots_;
    std::array<Node, NODE_COUNT> nodes_{};
};

}  // namespace zarn
