#include "tools/packer/match_finder.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace zarn {

MatchFinder::MatchFinder(std::span<const uint8_t> buffer) : buffer_(buffer) { roots_.fill(NONE); }

namespace {

// Length of the common prefix of a and b, from `start` up to `limit` bytes,
// eight bytes at a time while both have eight left before the limit.
int common_prefix(const uint8_t* a, const uint8_t* b, int start, int limit) {
    int n = start;
    while (n + 8 <= limit) {
        uint64_t x;
        uint64_t y;
        std::memcpy(&x, a + n, 8);
        std::memcpy(&y, b + n, 8);
        if (x != y) {
            if constexpr (std::endian::native == std::endian::little) {
                return n + std::countr_zero(x ^ y) / 8;
            } else {
                return n + std::countl_zero(x ^ y) / 8;
            }
        }
        n += 8;
    }
    while (n < limit && a[n] == b[n]) ++n;
    return n;
}

}  // namespace

int32_t& MatchFinder::link_to(int slot) {
    const int32_t parent = nodes_[slot].parent;
    if (parent == NONE) return roots_[tree_of(nodes_[slot].position)];
    return nodes_[parent].left == slot ? nodes_[parent].left : nodes_[parent].right;
}

// Puts new_slot where old_slot stands in the tree, with old_slot's children.
void MatchFinder::replace_node(int old_slot, int new_slot) {
    Node& old_node = nodes_[old_slot];
    Node& new_node = nodes_[new_slot];
    link_to(old_slot) = new_slot;
    new_node.parent = old_node.parent;
    new_node.left = old_node.left;
    new_node.right = old_node.right;
    if (new_node.left != NONE) nodes_[new_node.left].parent = new_slot;
    if (new_node.right != NONE) nodes_[new_node.right].parent = new_slot;
    old_node.in_tree = false;
    new_node.in_tree = true;
}

Match MatchFinder::insert(int p) {
    Match best;
    // The key of p is its next `limit` bytes. Every position in the window
    // lies before p, so its key is at least that long.
    // The last byte of the buffer has no pair of bytes and no tree: nothing
    // can match it by two bytes.
    const int limit = static_cast<int>(std::min<size_t>(MAX_MATCH, buffer_.size() - p));
    const int slot = p & NODE_MASK;
    Node& node_p = nodes_[slot];
    int32_t* root = limit >= 2 ? &roots_[tree_of(p)] : nullptr;
    if (root != nullptr && *root == NONE) {
        node_p = Node{NONE, NONE, NONE, p, true};
        *root = slot;
    } else if (root != nullptr) {
        node_p = Node{NONE, NONE, NONE, p, true};
        const uint8_t* key = buffer_.data() + p;
        // Every key in this tree shares the first two bytes. Every key below
        // a node lies between the nodes where the search last went left and
        // last went right, so it shares with the new key at least the shorter
        // of the prefixes shared with those two.
        int left_bound = 2;
        int right_bound = 2;
        int32_t at = *root;
        for (;;) {
            const int s = nodes_[at].position;
            const uint8_t* other = buffer_.data() + s;
            const int length = common_prefix(key, other, std::min(left_bound, right_bound), limit);
            if (length > best.length || (length == best.length && s > best.position)) {
                best = Match{length, s};
            }
            if (length == MAX_MATCH) {
                // Equal keys: the newer position takes the older one's place.
                replace_node(at, slot);
                break;
            }
            // A key that ends first (only near the end of the buffer) sorts first.
            const bool go_left = length == limit || key[length] < other[length];
            (go_left ? right_bound : left_bound) = length;
            int32_t& child = go_left ? nodes_[at].left : nodes_[at].right;
            if (child == NONE) {
                child = slot;
                node_p.parent = at;
                break;
            }
            at = child;
        }
    }
    if (p >= WINDOW_SIZE) remove(p - WINDOW_SIZE);
    return best;
}

void MatchFinder::remove(int p) {
    const int slot = p & NODE_MASK;
    Node& node = nodes_[slot];
    // Not in a tree: replaced by an equal, newer key, or never added.
    if (!node.in_tree || node.position != p) return;
    node.in_tree = false;
    if (node.left == NONE || node.right == NONE) {
        const int32_t child = node.left != NONE ? node.left : node.right;
        link_to(slot) = child;
        if (child != NONE) nodes_[child].parent = node.parent;
        return;
    }
    // Two children: the in-order predecessor (rightmost of the left subtree)
    // leaves its place and takes this node's.
    int32_t pred = node.left;
    while (nodes_[pred].right != NONE) pred = nodes_[pred].right;
    Node& pred_node = nodes_[pred];
    if (pred != node.left) {
        const int32_t pred_parent = pred_node.parent;
        nodes_[pred_parent].right = pred_node.left;
        if (pred_node.left != NONE) nodes_[pred_node.left].parent = pred_parent;
        pred_node.left = node.left;
        nodes_[pred_node.left].parent = pred;
    }
    pred_node.right = node.right;
    nodes_[pred_node.right].parent = pred;
    link_to(slot) = pred;
    pred_node.parent = node.parent;
}

}  // namespace zarn
