#include "tools/packer/optimal_parser.h"

#include <algorithm>
#include <cassert>

#include "base/to_index.h"

namespace zarn {

void OptimalParser::parse(const uint8_t* buffer, int start, int end, std::span<const MatchList> matches) {
    const int n = end - start;
    assert(n >= 0 && n <= MAX_BLOCK);
    if (n == 0) return;
    prices_.refresh(encoder_);
    ways_[0] = Way{0, 0, 0};
    for (int j = 1; j <= n; ++j) ways_[to_index(j)].price = UINT32_MAX;

    for (int i = 0; i < n; ++i) {
        const uint32_t here = ways_[to_index(i)].price;
        const uint32_t by_literal = here + prices_.literal(buffer[to_index(start + i)]);
        if (by_literal < ways_[to_index(i + 1)].price) ways_[to_index(i + 1)] = Way{by_literal, 1, 0};
        const MatchList& list = matches[to_index(i)];
        const int room = n - i;  // no match reaches past the block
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

    // The way back from the end, then its symbols coded in order.
    int count = 0;
    for (int j = n; j > 0; j -= ways_[to_index(j)].length) ends_[to_index(count++)] = static_cast<uint16_t>(j);
    int i = 0;
    while (count > 0) {
        const int j = ends_[to_index(--count)];
        const Way& way = ways_[to_index(j)];
        if (way.length == 1) {
            encoder_.put_literal(buffer[to_index(start + i)]);
        } else {
            encoder_.put_match(way.length, way.offset);
        }
        i = j;
    }
}

}  // namespace zarn
