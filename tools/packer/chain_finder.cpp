#include "tools/packer/chain_finder.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "tools/packer/common_prefix.h"

namespace zarn {

ChainFinder::ChainFinder(std::span<const uint8_t> buffer) : buffer_(buffer) { clear_positions(heads_); }

namespace {

// The eight bytes at `bytes` as a number, the first the lowest, on any
// processor.
uint64_t load_low_first(const uint8_t* bytes) {
    uint64_t word;
    std::memcpy(&word, bytes, sizeof word);
    if constexpr (std::endian::native == std::endian::big) word = __builtin_bswap64(word);
    return word;
}

constexpr uint64_t MULTIPLIER = 0x9E3779B97F4A7C15u;

}  // namespace

// The prefix's first eight bytes as a number (those past its end cleared),
// plus the number of the next eight (likewise), times an odd constant, and
// the top bits of the result.
template <int LEVEL>
[[gnu::always_inline]] inline size_t ChainFinder::hash_of(int p) const {
    constexpr int LENGTH = PREFIX[LEVEL];
    static_assert(LENGTH <= 16);
    const uint8_t* bytes = &buffer_[to_index(p)];
    uint64_t first = 0;
    std::memcpy(&first, bytes, LENGTH < 8 ? LENGTH : 8);
    uint64_t second = 0;
    if constexpr (LENGTH > 8) std::memcpy(&second, bytes + 8, LENGTH - 8);
    if constexpr (std::endian::native == std::endian::big) {
        first = __builtin_bswap64(first);
        second = __builtin_bswap64(second);
    }
    return head_of<LEVEL>((first * MULTIPLIER + second) * MULTIPLIER);
}

size_t ChainFinder::hash_of(int level, int p) const {
    switch (level) {
        case 0: return hash_of<0>(p);
        case 1: return hash_of<1>(p);
        default: return hash_of<2>(p);
    }
}

[[gnu::always_inline]] inline void ChainFinder::link(int level, size_t head_at, int p) {
    int32_t& head = heads_[head_at];
    chains_[to_index(level)][to_index(p & WINDOW_MASK)] = head;
    head = p;
}

[[gnu::always_inline]] inline void ChainFinder::insert(int p, int available) {
    static_assert(LEVELS == 3 && PREFIX[1] <= 8 && PREFIX[2] > 8 && PREFIX[2] <= 16);
    if (available >= PREFIX[2]) {
        // One load for the first eight bytes of every prefix: the same
        // numbers hash_of makes.
        const uint64_t first = load_low_first(&buffer_[to_index(p)]);
        uint64_t second = 0;
        std::memcpy(&second, &buffer_[to_index(p + 8)], PREFIX[2] - 8);
        if constexpr (std::endian::native == std::endian::big) second = __builtin_bswap64(second);
        link(0, head_of<0>((first & 0xFFFFFFu) * MULTIPLIER * MULTIPLIER), p);
        link(1, head_of<1>((first & 0xFFFFFFFFFFFFu) * MULTIPLIER * MULTIPLIER), p);
        link(2, head_of<2>((first * MULTIPLIER + second) * MULTIPLIER), p);
        return;
    }
    link(0, hash_of<0>(p), p);
    if (available >= PREFIX[1]) link(1, hash_of<1>(p), p);
}

void ChainFinder::insert(int from, int to, int end) {
    for (int p = from; p < to; ++p) insert(p, std::min(MAX_MATCH, end - p));
}

namespace {

// Walks a chain from `s` on, newest first, for at most `most` positions:
// the longest match of `floor` + 1 to `ceiling` bytes and, among equally
// long ones, the nearest (length `floor` when there is none). `whole` says
// whether the chain ended within `most`.
struct Walk {
    Match best;
    bool whole;
};

[[gnu::always_inline]] inline Walk walk_chain(const uint8_t* buffer, std::span<const int32_t, WINDOW_SIZE> chain,
                                              int32_t s, int p, int floor, int ceiling, int most) {
    const uint8_t* key = buffer + p;
    const int oldest = p - WINDOW_SIZE;
    Match best{floor, 0};
    for (; s >= oldest; s = chain[to_index(s & WINDOW_MASK)]) {
        if (most-- == 0) return {best, false};
        const uint8_t* other = buffer + s;
        // Only a match longer than the best one so far is of use: its byte
        // at the best length must agree first.
        if (other[best.length] != key[best.length]) continue;
        const int length = common_prefix(key, other, ceiling);
        if (length > best.length) {
            best = Match{length, s};
            if (length == ceiling) break;
        }
    }
    return {best, true};
}

}  // namespace

Match ChainFinder::longest(int p, int limit) const {
    const Walk short_walk =
        walk_chain(buffer_.data(), chains_[0], heads_[hash_of<0>(p)], p, MIN_MATCH - 1, limit, SHORT_WALK);
    if (short_walk.whole) return short_walk.best.length >= MIN_MATCH ? short_walk.best : Match{};
    // No match is longer than this: the chain above held none as long as
    // its prefix.
    int ceiling = limit;
    for (int level = LEVELS - 1; level >= 0; --level) {
        const int prefix = PREFIX[to_index(level)];
        if (prefix > limit) continue;
        // A chain holds the positions whose prefix hashes alike; only a match
        // as long as the prefix is this chain's to find.
        const Walk walk = walk_chain(buffer_.data(), chains_[to_index(level)], heads_[hash_of(level, p)], p, prefix - 1,
                                     ceiling, WINDOW_SIZE);
        if (walk.best.length >= prefix) return walk.best;
        ceiling = prefix - 1;
    }
    return Match{};
}

void ChainFinder::slide(int shift) {
    const auto moved = [shift](int32_t q) { return q - shift >= 0 ? q - shift : NO_POSITION; };
    // The shift is a whole number of windows: every position keeps its slot.
    for (int32_t& head : heads_) head = moved(head);
    for (auto& chain : chains_) {
        for (int32_t& link : chain) link = moved(link);
    }
}

}  // namespace zarn
