#include "tools/match_finder.h"

#include <algorithm>

namespace zarn {

MatchFinder::MatchFinder(std::span<const uint8_t> buffer) : buffer_(buffer) {}

// Puts new_slot where old_slot stands in the tree, with old_slot's children.
void MatchFinder::replace_node(int old_slot, int new_slot) {
    const int32_t parent = parent_[old_slot];
    if (parent == NONE) {
        root_ = new_slot;
    } else if (left_[parent] == old_slot) {
        left_[parent] = new_slot;
    } else {
        right_[parent] = new_slot;
    }
    parent_[new_slot] = parent;
    left_[new_slot] = left_[old_slot];
    right_[new_slot] = right_[old_slot];
    if (left_[new_slot] != NONE) parent_[left_[new_slot]] = new_slot;
    if (right_[new_slot] != NONE) parent_[right_[new_slot]] = new_slot;
    in_tree_[old_slot] = false;
    in_tree_[new_slot] = true;
}

Match MatchFinder::insert(int p) {
    const int slot = p & NODE_MASK;
    position_[slot] = p;
    left_[slot] = NONE;
    right_[slot] = NONE;

    Match best;
    if (root_ == NONE) {
        root_ = slot;
        parent_[slot] = NONE;
        in_tree_[slot] = true;
    } else {
        // The key of p is its next `limit` bytes. Every position in the tree
        // lies before p, so its key is at least that long.
        const int limit = static_cast<int>(std::min<size_t>(MAX_MATCH, buffer_.size() - p));
        const uint8_t* key = buffer_.data() + p;
        int32_t node = root_;
        for (;;) {
            const int s = position_[node];
            const uint8_t* other = buffer_.data() + s;
            int length = 0;
            while (length < limit && key[length] == other[length]) ++length;
            if (length > best.length || (length == best.length && s > best.position)) {
                best = Match{length, s};
            }
            if (length == MAX_MATCH) {
                // Equal keys: the newer position takes the older one's place.
                replace_node(node, slot);
                break;
            }
            // A key that ends first (only near the end of the buffer) sorts first.
            const bool go_left = length == limit || key[length] < other[length];
            int32_t& child = go_left ? left_[node] : right_[node];
            if (child == NONE) {
                child = slot;
                parent_[slot] = node;
                in_tree_[slot] = true;
                break;
            }
            node = child;
        }
    }
    if (p >= WINDOW_SIZE) remove(p - WINDOW_SIZE);
    if (best.length == 0) best.position = 0;
    return best;
}

void MatchFinder::remove(int p) {
    const int slot = p & NODE_MASK;
    if (!in_tree_[slot] || position_[slot] != p) return;   // replaced by an equal, newer key
    if (left_[slot] == NONE || right_[slot] == NONE) {
        const int32_t child = left_[slot] != NONE ? left_[slot] : right_[slot];
        const int32_t parent = parent_[slot];
        if (parent == NONE) {
            root_ = child;
        } else if (left_[parent] == slot) {
            left_[parent] = child;
        } else {
            right_[parent] = child;
        }
        if (child != NONE) parent_[child] = parent;
        in_tree_[slot] = false;
        return;
    }
    // Two children: the in-order predecessor (rightmost of the left subtree)
    // leaves its place and takes this node's.
    int32_t pred = left_[slot];
    while (right_[pred] != NONE) pred = right_[pred];
    if (pred != left_[slot]) {
        const int32_t pred_parent = parent_[pred];
        right_[pred_parent] = left_[pred];
        if (left_[pred] != NONE) parent_[left_[pred]] = pred_parent;
        left_[pred] = left_[slot];
        parent_[left_[pred]] = pred;
    }
    right_[pred] = right_[slot];
    parent_[right_[pred]] = pred;
    const int32_t parent = parent_[slot];
    parent_[pred] = parent;
    if (parent == NONE) {
        root_ = pred;
    } else if (left_[parent] == slot) {
        left_[parent] = pred;
    } else {
        right_[parent] = pred;
    }
    in_tree_[slot] = false;
}

}  // namespace zarn
