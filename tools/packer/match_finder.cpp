#include "tools/packer/match_finder.h"

#include <bit>
#include <cstring>

namespace zarn {

MatchFinder::MatchFinder(std::span<const uint8_t> buffer) : buffer_(buffer) {
    heads_.fill(NONE);
    chain_.fill(NONE);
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

Match MatchFinder::longest(int p, int limit) const {
    Match best{MIN_MATCH - 1, 0};
    if (limit < MIN_MATCH) return Match{};
    const uint8_t* key = buffer_.data() + p;
    const int oldest = p - WINDOW_SIZE;
    // Chains run from the newest position back, so a match is only taken
    // when it is longer than every nearer one.
    for (int32_t s = heads_[hash_of(p)]; s >= oldest; s = chain_[to_index(s & WINDOW_MASK)]) {
        const uint8_t* other = buffer_.data() + s;
        // Only a match that is longer than the best one so far is of use: its
        // byte at the best length must agree first.
        if (other[best.length] != key[best.length]) continue;
        const int length = common_prefix(key, other, limit);
        if (length > best.length) {
            best = Match{length, s};
            if (length == limit) break;
        }
    }
    if (best.length < MIN_MATCH) return Match{};
    return best;
}

void MatchFinder::slide(int shift) {
    const auto moved = [shift](int32_t q) { return q - shift >= 0 ? q - shift : NONE; };
    for (int32_t& head : heads_) head = moved(head);
    // A chain entry belongs to a position's slot, q mod WINDOW_SIZE: the
    // slots must move too unless the shift is a whole number of windows.
    std::array<int32_t, WINDOW_SIZE> slid;
    for (int slot = 0; slot < WINDOW_SIZE; ++slot)
        slid[to_index((slot - shift) & WINDOW_MASK)] = moved(chain_[to_index(slot)]);
    chain_ = slid;
}

}  // namespace zarn
