#include "tools/packer/match_finder.h"

#include <algorithm>

#include "tools/packer/common_prefix.h"

namespace zarn {

MatchFinder::MatchFinder(std::span<const uint8_t> buffer) : buffer_(buffer) {
    clear_positions(roots_);
    clear_positions(children_);
}

// A node's children are its smaller subtree, then its larger one. ends[1] is
// where the next node smaller than p goes (p's smaller subtree to start with,
// then the larger subtree of the last smaller node met), ends[0] likewise for
// the larger ones. Every node on the smaller side shares at least shared[1]
// bytes with p, and every one in between the two sides at least the least
// of the two counts, so a comparison starts there.
template <class Record>
Match MatchFinder::walk(int p, int limit, Record record) {
    int32_t& root = roots_[hash_of(p)];
    int32_t s = root;
    root = p;
    int32_t* ends[2] = {&children_[slot_of(p) + 1], &children_[slot_of(p)]};
    int shared_with[2] = {0, 0};
    Match best{MIN_MATCH - 1, 0};
    const uint8_t* key = buffer_.data() + p;
    const int oldest = p - WINDOW_SIZE;
    for (int steps = MAX_STEPS; s >= oldest && steps > 0; --steps) {
        const uint8_t* other = buffer_.data() + s;
        const int known = std::min(shared_with[0], shared_with[1]);
        const int shared = known + common_prefix(key + known, other + known, limit - known);
        int32_t* node = &children_[slot_of(s)];
        if (shared > best.length) {
            best = Match{shared, s};
            record(best);
            if (shared == limit) {
                // s gives way to p, which takes its subtrees.
                *ends[1] = node[0];
                *ends[0] = node[1];
                return best;
            }
        }
        if (other[shared] < key[shared]) {
            *ends[1] = s;
            ends[1] = &node[1];
            s = node[1];
            shared_with[1] = shared;
        } else {
            *ends[0] = s;
            ends[0] = &node[0];
            s = node[0];
            shared_with[0] = shared;
        }
    }
    *ends[0] = NO_POSITION;
    *ends[1] = NO_POSITION;
    if (best.length < MIN_MATCH) return Match{};
    return best;
}

Match MatchFinder::add(int p, int limit) {
    return walk(p, limit, [](const Match&) {});
}

Match MatchFinder::add(int p, int limit, MatchList& list) {
    list.count = 0;
    return walk(p, limit, [&list](const Match& m) { list.matches[to_index(list.count++)] = m; });
}

void MatchFinder::slide(int shift) {
    const auto moved = [shift](int32_t q) { return q - shift >= 0 ? q - shift : NO_POSITION; };
    for (int32_t& root : roots_) root = moved(root);
    // The shift is a whole number of cycles: every node keeps its slot.
    for (int32_t& child : children_) child = moved(child);
}

}  // namespace zarn
