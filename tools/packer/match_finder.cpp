#include "tools/packer/match_finder.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace zarn {

MatchFinder::MatchFinder(std::span<const uint8_t> buffer) : buffer_(buffer) {
    roots_.fill(NONE);
    children_.fill(NONE);
}

namespace {

// Length of the common prefix of a and b, up to `limit` bytes, eight bytes at
// a time while both have eight left before the limit.
int common_prefix(const uint8_t* a, const uint8_t* b, int limit) {
    int n = 0;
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

// `smaller_end` is where the next node smaller than p goes (p's smaller
// subtree to start with, then the larger side of the last smaller node met),
// and `larger_end` likewise. Every node on the smaller side shares at least
// `smaller_shared` bytes with p, and every one in between the two sides at
// least the least of the two counts, so a comparison starts there.
template <class Record>
Match MatchFinder::walk(int p, int limit, Record record) {
    int32_t& root = roots_[hash_of(p)];
    int32_t s = root;
    root = p;
    int32_t* smaller_end = &children_[slot_of(p)];
    int32_t* larger_end = smaller_end + 1;
    int smaller_shared = 0;
    int larger_shared = 0;
    Match best{MIN_MATCH - 1, 0};
    const uint8_t* key = buffer_.data() + p;
    const int oldest = p - WINDOW_SIZE;
    for (int steps = 0;; ++steps) {
        if (s < oldest || steps == MAX_STEPS) {
            *smaller_end = NONE;
            *larger_end = NONE;
            break;
        }
        const uint8_t* other = buffer_.data() + s;
        const int known = std::min(smaller_shared, larger_shared);
        const int shared = known + common_prefix(key + known, other + known, limit - known);
        int32_t* node = &children_[slot_of(s)];
        if (shared > best.length) {
            best = Match{shared, s};
            record(best);
        }
        if (shared == limit) {
            // s gives way to p, which takes its subtrees.
            *smaller_end = node[0];
            *larger_end = node[1];
            break;
        }
        if (other[shared] < key[shared]) {
            *smaller_end = s;
            smaller_end = &node[1];
            s = node[1];
            smaller_shared = shared;
        } else {
            *larger_end = s;
            larger_end = &node[0];
            s = node[0];
            larger_shared = shared;
        }
    }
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
    const auto moved = [shift](int32_t q) { return q - shift >= 0 ? q - shift : NONE; };
    for (int32_t& root : roots_) root = moved(root);
    // The shift is a whole number of cycles: every node keeps its slot.
    for (int32_t& child : children_) child = moved(child);
}

}  // namespace zarn
