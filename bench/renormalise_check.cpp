// renormalise_check: the doublings counted at once against the plain loop
// of one doubling a turn, for every interval 0 <= lower < upper <= WHOLE
// (about 8.6e9 of them), each with three targets (lower, upper - 1 and one
// between) and its own bits. Runs on every processor; prints the count
// checked and exits 0, or prints the first difference found and exits 1.
#include <atomic>
#include <cinttypes>
#include <cstdio>
#include <thread>
#include <vector>

#include "archive/detail/decoder_engine.h"
#include "archive/detail/plain_decoder.h"

namespace {

using zarn::WHOLE;

// The state after renormalising, in a form both methods can fill: the half-open interval [lower,
// upper), the target, and how many bits were taken to get there.
struct Interval {
    uint32_t lower, upper, target;
    int taken;
};

Interval plain(uint32_t lower, uint32_t upper, uint32_t target, uint64_t bits) {
    int taken = 0;
    zarn::plain_renormalise(lower, upper, target, [&] { return static_cast<uint32_t>((bits >> (63 - taken++)) & 1); });
    return {lower, upper, target, taken};
}

// Measures consumption from a fill of 64: if filled ends at 61, three bits were taken.
Interval counted(uint32_t lower, uint32_t upper, uint32_t target, uint64_t bits) {
    zarn::DecoderRegisters r = zarn::registers_at(lower, upper, target, bits);
    zarn::ArchiveDecoder::renormalise(r);
    return {r.lower, r.upper, r.target(), 64 - r.filled};
}

// Each step is invertible (the multiplier is odd), so different inputs always give different bits.
uint64_t mix(uint64_t x) {
    x ^= x >> 33;
    x *= 0xff51afd7ed558ccdULL;
    x ^= x >> 33;
    return x;
}

}  // namespace

int main() {
    std::atomic<uint32_t> next_lower{0};
    std::atomic<bool> failed{false};
    std::atomic<uint64_t> checked{0};
    // hardware_concurrency may return 0 when the count is unknown; max still leaves one worker.
    const unsigned threads = std::max(1u, std::thread::hardware_concurrency());
    std::vector<std::thread> pool;
    for (unsigned t = 0; t < threads; ++t) {
        pool.emplace_back([&] {
            uint64_t mine = 0;
            // fetch_add gives each lower to exactly one thread. Handing them out singly balances
            // the work, since lower 0 has WHOLE uppers and WHOLE - 1 has just one. failed is
            // looked at only here, so other threads finish their current lower before stopping.
            for (uint32_t lower; (lower = next_lower.fetch_add(1)) < WHOLE && !failed;) {
                for (uint32_t upper = lower + 1; upper <= WHOLE; ++upper) {
                    // lower fills the high half and upper the low half, so no two intervals share
                    // a seed.
                    const uint64_t bits = mix(uint64_t{lower} << 32 | upper);
                    // upper is excluded, so the last target is upper - 1. The remainder's divisor
                    // is at least 1; with upper = lower + 1 all three targets equal lower.
                    const uint32_t targets[] = {lower, upper - 1,
                                                lower + static_cast<uint32_t>(bits % (upper - lower))};
                    for (uint32_t target : targets) {
                        const Interval a = plain(lower, upper, target, bits);
                        const Interval b = counted(lower, upper, target, bits);
                        if (a.lower != b.lower || a.upper != b.upper || a.target != b.target || a.taken != b.taken) {
                            std::printf(
                                "differs at lower %u upper %u target %u: plain [%u, %u) %u after %d, counted "
                                "[%u, %u) %u after %d\n",
                                lower, upper, target, a.lower, a.upper, a.target, a.taken, b.lower, b.upper, b.target,
                                b.taken);
                            failed = true;
                            return;
                        }
                    }
                    ++mine;
                }
            }
            // Added once per thread, which keeps the shared counter out of the inner loops. A
            // thread that finds a difference skips this, but then no total is printed.
            checked += mine;
        });
    }
    // The workers hold references to main's locals, and the total is complete only after every
    // join.
    for (auto& t : pool) t.join();
    if (failed) return 1;
    std::printf("all %" PRIu64 " intervals (three targets each) renormalise as the plain loop\n", checked.load());
    return 0;
}
