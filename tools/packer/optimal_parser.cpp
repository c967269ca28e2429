/*
 * Codes a span of bytes in passes that hand over through two arrays. After the prices are
 * refreshed, a forward pass leaves in ways_ the cheapest last symbol to each position, a backward
 * pass lists the symbols' ends in ends_, and a last loop reads that list from its back to feed the
 * encoder. Only the encoder's state carries over between calls.
 */
#include "tools/packer/optimal_parser.h"

#include <algorithm>
#include <cassert>

#include "base/to_index.h"

namespace zarn {

void MatchRing::slide(int shift) {
    for (MatchList& list : lists) {
        // Offsets are differences of positions, so they stay the same once the buffer's positions
        // drop by the same shift.
        for (int k = 0; k < list.count; ++k) list.matches[to_index(k)].position -= shift;
    }
}

void OptimalParser::find_ways(const uint8_t* buffer, int start, int n, const MatchRing& matches) {
    ways_[0] = Way{0, 0, 0};
    // UINT32_MAX marks a position not reached yet; the literal step reaches i + 1 before the loop
    // gets there, so no price is added to the mark.
    for (int j = 1; j <= n; ++j) ways_[to_index(j)].price = UINT32_MAX;
    for (int i = 0; i < n; ++i) {
        const uint32_t here = ways_[to_index(i)].price;
        const uint32_t by_literal = here + prices_.literal(buffer[to_index(start + i)]);
        if (by_literal < ways_[to_index(i + 1)].price) ways_[to_index(i + 1)] = Way{by_literal, 1, 0};
        const MatchList& list = matches.at(start + i);
        const int room = n - i;  // no match reaches past the span
        // Not reset between matches: with matches of 4 and 7 bytes, lengths 3 and 4 take the first
        // one's offset, 5 to 7 the second's.
        int length = MIN_MATCH;
        for (int k = 0; k < list.count && length <= room; ++k) {
            const Match& m = list.matches[to_index(k)];
            const int offset = start + i - m.position - 1;
            const uint32_t base = here + prices_.offset(offset);
            const int longest = std::min(m.length, room);
            for (; length <= longest; ++length) {
                const uint32_t price = base + prices_.length(length);
                Way& way = ways_[to_index(i + length)];
                if (price < way.price) {
                    way = Way{price, static_cast<uint16_t>(length), static_cast<uint16_t>(offset)};
                }
            }
        }
    }
}

int OptimalParser::trace_back(int n) {
    int count = 0;
    // Symbols of 1, 3 and 2 bytes give 6, 4, 1.
    for (int j = n; j > 0; j -= ways_[to_index(j)].length) ends_[to_index(count++)] = static_cast<uint16_t>(j);
    return count;
}

int OptimalParser::parse(const uint8_t* buffer, int start, int end, bool to_end, const MatchRing& matches) {
    const int n = end - start;
    assert(n >= 0 && n <= SPAN);
    if (n == 0) return start;
    prices_.refresh(encoder_.code_model());
    find_ways(buffer, start, n, matches);
    int count = trace_back(n);
    // The symbols coded in order.
    int i = 0;
    // Only a symbol's start is tested, so a match starting at BLOCK - 1 is coded whole and the
    // returned position lies past the block.
    while (count > 0 && (to_end || i < BLOCK)) {
        const int j = ends_[to_index(--count)];
        const Way& way = ways_[to_index(j)];
        if (way.length == 1) {
            encoder_.put_literal(buffer[to_index(start + i)]);
        } else {
            encoder_.put_match(way.length, way.offset);
        }
        i = j;
    }
    return start + i;
}

}  // namespace zarn
