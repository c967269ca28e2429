// Finds, for each position of a byte sequence, the longest earlier match of up
// to MAX_MATCH bytes that starts within the last WINDOW_SIZE positions: the
// same result a brute-force search over every offset gives.
//
// Positions index one linear buffer: the window's initial contents (as the
// decoder sees them, oldest first: 60 zero bytes, then 4036 spaces) followed
// by the data. Each position is a key of its next MAX_MATCH bytes (fewer at
// the end of the buffer); the keys of the window's positions are kept in a
// binary search tree, in which the longest match of a new key is always found
// on the path that inserts it.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "archive/coder_constants.h"

namespace zarn {

struct Match {
    int length = 0;     // 0 when nothing matched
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

    // A position's node is the slot p & NODE_MASK; `position` tells a slot
    // still in the tree from the earlier position that had it.
    struct Node {
        int32_t left;
        int32_t right;
        int32_t parent;
        int32_t position;
        bool in_tree;
    };

    void remove(int p);
    void replace_node(int old_slot, int new_slot);
    int32_t& link_to(int slot);   // the parent's link (or the root) that holds slot

    std::span<const uint8_t> buffer_;
    int32_t root_ = NONE;
    std::array<Node, NODE_COUNT> nodes_{};
};

}  // namespace zarn
