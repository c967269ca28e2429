#include "tools/packer/greedy_parser.h"

#include <algorithm>

#include "base/to_index.h"

namespace zarn {

namespace {

// Matches this long or longer are taken without looking at the next byte:
// a match two longer there would gain little for the search it costs.
constexpr int LOOKAHEAD_BELOW = 16;

}  // namespace

void GreedyParser::add_up_to(int p, int end) {
    // A position needs its first three bytes in the buffer to be hashed;
    // nearer the end no match of three bytes can start anyway.
    const int last = std::min(p, end - 2);
    // Those of the initial window that a nearer one hides are left out.
    if (added_ < HIDDEN_FROM) finder_.insert(added_, std::min(last, HIDDEN_FROM), end);
    const int from = std::max(added_, HIDDEN_TO);
    if (from < last) finder_.insert(from, last, end);
    added_ = std::max(added_, p);
}

// The match at p, or none when its three bytes code shorter as literals.
Match GreedyParser::usable_match(int p, int end) {
    add_up_to(p, end);
    const int limit = std::min(MAX_MATCH, end - p);
    if (limit < MIN_MATCH) return Match{};
    const Match match = finder_.longest(p, limit);
    if (match.length == MIN_MATCH && encoder_.literals_code_shorter(&buffer_[to_index(p)], p - match.position - 1)) {
        return Match{};
    }
    return match;
}

void GreedyParser::advance(int known, int end, bool at_end) {
    // Short of the end, a step may look at the next position's match.
    const int last = at_end ? known : known - 1;
    int& p = cursor_;
    while (p < last) {
        const Match match = have_next_ ? next_ : usable_match(p, end);
        have_next_ = false;
        if (match.length < MIN_MATCH) {
            encoder_.put_literal(buffer_[to_index(p)]);
            ++p;
            continue;
        }
        // One step of lookahead: a match at the next byte longer by two or
        // more is worth a literal first (longer by one, it gains too little
        // for the literal it costs).
        if (match.length < LOOKAHEAD_BELOW && p + 1 < end) {
            const Match ahead = usable_match(p + 1, end);
            if (ahead.length > match.length + 1) {
                encoder_.put_literal(buffer_[to_index(p)]);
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
