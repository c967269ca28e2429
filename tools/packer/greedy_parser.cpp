#include "tools/packer/greedy_parser.h"

#include "base/to_index.h"

namespace zarn {

namespace {

// Matches this long or longer are taken without looking at the next byte:
// a match two longer there would gain little for the search it costs.
constexpr int LOOKAHEAD_BELOW = 16;

}  // namespace

// The match at p, or none when its three bytes code shorter as literals.
Match GreedyParser::usable_match(const uint8_t* buffer, const LongestMatches& longest, int p) const {
    const Match match = longest.of(p);
    if (match.length == MIN_MATCH && encoder_.literals_code_shorter(&buffer[to_index(p)], p - match.position - 1)) {
        return Match{};
    }
    return match;
}

void GreedyParser::advance(const uint8_t* buffer, const LongestMatches& longest, int known, bool at_end) {
    // Short of the end, a step may look at the next position's match.
    const int last = at_end ? known : known - 1;
    int& p = cursor_;
    while (p < last) {
        const Match match = have_next_ ? next_ : usable_match(buffer, longest, p);
        have_next_ = false;
        if (match.length < MIN_MATCH) {
            encoder_.put_literal(buffer[to_index(p)]);
            ++p;
            continue;
        }
        // One step of lookahead: a match at the next byte longer by two or
        // more is worth a literal first (longer by one, it gains too little
        // for the literal it costs).
        if (match.length < LOOKAHEAD_BELOW && p + 1 < known) {
            const Match ahead = usable_match(buffer, longest, p + 1);
            if (ahead.length > match.length + 1) {
                encoder_.put_literal(buffer[to_index(p)]);
                ++p;
                next_ = ahead;
                have_next_ = true;
                continue;
            }
        }
        encoder_.put_match(match.length, p - match.position - 1);
        p += match.length;
    }
}

}  // namespace zarn
