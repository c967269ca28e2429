// The doublings counted at once against the plain loop of one doubling a
// turn, over a table of named intervals and a sample of all of them. (The
// check of every interval is the renormalise_check program of bench/.)
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "archive/detail/decoder_engine.h"
#include "archive/detail/plain_decoder.h"

namespace zarn {
namespace {

struct Interval {
    uint32_t lower;
    uint32_t upper;
    uint32_t target;
};

void expect_same_as_plain(Interval v, uint64_t bits, const char* what) {
    // The plain loop, with the bits taken from `bits` (most significant
    // first) and counted in `taken`.
    Interval expected = v;
    int taken = 0;
    plain_renormalise(expected.lower, expected.upper, expected.target,
                      [&] { return static_cast<uint32_t>((bits >> (63 - taken++)) & 1); });
    ASSERT_EQ(doublings(v.lower, v.upper), taken) << what << " [" << v.lower << ", " << v.upper << ")";

    DecoderRegisters r = registers_at(v.lower, v.upper, v.target, bits);
    ArchiveDecoder::renormalise(r);
    EXPECT_EQ(r.lower, expected.lower) << what << " [" << v.lower << ", " << v.upper << ")";
    EXPECT_EQ(r.upper, expected.upper) << what << " [" << v.lower << ", " << v.upper << ")";
    EXPECT_EQ(r.target(), expected.target) << what << " [" << v.lower << ", " << v.upper << ")";
    EXPECT_EQ(r.filled, 64 - taken) << what;
}

TEST(Renormalise, NamedIntervalsAsThePlainLoop) {
    struct Case {
        const char* what;
        Interval v;
    };
    const Case cases[] = {
        {"already straddling", {0x4000, 0x18001, 0x10000}},
        {"the whole range", {0, WHOLE, 0x1234}},
        {"upper half", {HALF, WHOLE, HALF + 5}},
        {"lower half", {0, HALF, 77}},
        {"inside [QUARTER, HALF): the middle case before a plain doubling", {QUARTER, HALF, QUARTER + 9}},
        {"inside [QUARTER, HALF), narrow", {0x4000 * 2 + 3, 0x4000 * 2 + 40, 0x4000 * 2 + 20}},
        {"the middle half exactly", {QUARTER, THREE_QUARTERS, HALF}},
        {"just inside the middle half", {QUARTER + 1, THREE_QUARTERS - 1, HALF}},
        {"middle half, then the lower quarter", {QUARTER, HALF + 1, QUARTER}},
        {"a width of 1 at the top", {WHOLE - 1, WHOLE, WHOLE - 1}},
        {"a width of 1 at 0", {0, 1, 0}},
        {"a width of 1 across HALF", {HALF - 1, HALF, HALF - 1}},
        {"a width of 2 across HALF", {HALF - 1, HALF + 1, HALF}},
        {"straddling, upper at THREE_QUARTERS", {QUARTER - 1, THREE_QUARTERS, HALF}},
        {"straddling, lower at QUARTER", {QUARTER, THREE_QUARTERS + 1, HALF}},
        {"upper quarter", {THREE_QUARTERS, WHOLE, THREE_QUARTERS + 100}},
        {"the second quarter, narrow, near HALF", {HALF - 300, HALF - 1, HALF - 2}},
    };
    for (uint64_t bits : {uint64_t{0}, ~uint64_t{0}, uint64_t{0xA5C3F00F12345678}}) {
        for (const Case& c : cases) expect_same_as_plain(c.v, bits, c.what);
    }
}

TEST(Renormalise, SampledIntervalsAsThePlainLoop) {
    std::mt19937_64 rng(17);
    for (int i = 0; i < 300000; ++i) {
        // Widths spread over every scale, as decoding makes them.
        const uint32_t width = 1 + static_cast<uint32_t>(rng() % (WHOLE >> (rng() % 17)));
        const uint32_t lower = static_cast<uint32_t>(rng() % (WHOLE - width + 1));
        const uint32_t upper = lower + width;
        const uint32_t target = lower + static_cast<uint32_t>(rng() % width);
        expect_same_as_plain({lower, upper, target}, rng(), "sampled");
        if (HasFatalFailure() || HasFailure()) return;
    }
}

}  // namespace
}  // namespace zarn
