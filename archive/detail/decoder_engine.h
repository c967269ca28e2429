// The arithmetic decoder's engine: its registers, the bit reader, and the
// decoder with its models, as the expansion loop (expand_loop.h) drives
// them. Callers expand through archive/archive_decoder.h; this header is
// for the loop, the archive's tests and its benchmarks.
//
// The invariants the comments state are checked with assert, so in Debug
// and sanitizer builds; Release builds (NDEBUG) carry none of it.
#pragma once

#include <array>
#include <bit>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "archive/archive_decoder.h"
#include "archive/block_search.h"
#include "archive/coder_constants.h"
#include "archive/fast_code_model.h"
#include "archive/offset_model.h"
#include "archive/total_reciprocal.h"
#include "base/to_index.h"

namespace zarn {

// The doublings renormalise makes of the interval [lower, upper) (0 <=
// lower < upper <= WHOLE), all counted at once. The plain loop doubles while
// it can, in this order of cases: lower >= HALF (subtract HALF), inside
// [QUARTER, THREE_QUARTERS) (subtract QUARTER; this includes an interval
// inside [QUARTER, HALF)), upper <= HALF (plain doubling); it stops when the
// interval straddles HALF and is not inside the middle half. Counted on 17
// bits: first the leading bits where lower and upper - 1 agree (each one
// doubling, whichever case: the subtractions only change bits that are then
// shifted out), then, with lower = 01... and upper - 1 = 10..., the
// following bits where lower has a 1 and upper - 1 a 0 (each one a middle
// doubling).
//
// Both runs are counted as one run of zeros. With lower, upper - 1 and the
// bits where they differ all shifted up by one, bit 0 stands for the bit
// after the last, where a doubling brings in a 0 to lower and a 1 to
// upper - 1: never a middle bit, so it ends any run. The bits below the
// first disagreeing one (none when lower == upper - 1) that are not middle
// bits then have as many leading zeros as there are agreeing bits, the
// disagreeing one and the middle bits, plus the 15 unused top bits. The
// chain of dependent steps is shorter than counting the two runs one after
// the other.
constexpr int doublings(uint32_t lower, uint32_t upper) {
    const uint32_t last = upper - 1;
    const uint32_t differ = ((lower ^ last) << 1) | 1;
    const uint32_t middle = (lower & ~last) << 1;
    const uint32_t below_first = 0x7FFFFFFFu >> std::countl_zero(differ);
    return std::countl_zero(below_first & ~middle) - 15;
}

inline constexpr size_t INPUT_BLOCK = 64 * 1024;

// The 8 bytes at `p`, the first the most significant.
inline uint64_t load_big_endian_64(const uint8_t* p) {
    uint64_t word;
    std::memcpy(&word, p, sizeof word);
    if constexpr (std::endian::native == std::endian::little) {
#if defined(__GNUC__)
        return __builtin_bswap64(word);
#else
        word = 0;
        for (int i = 0; i < 8; ++i) word = word << 8 | p[i];
#endif
    }
    return word;
}

// Where target - lower sits in the window: its top 17 bits.
inline constexpr int OFFSET_SHIFT = 64 - START_BITS;

// The decoder's state that changes with every symbol: the interval, and a
// window of the coded stream whose top 17 bits are target - lower and whose
// bits below them are the stream's next ones. Since target - lower is below
// upper - lower <= WHOLE, each doubling of the interval doubles it and takes
// the next bit in: the window shifted up by one. So target itself is never
// kept; target() gives it. The expansion loop keeps these in local
// variables (so in registers), apart from the tables, and stores them back
// into the ArchiveDecoder and BitReader only around a call out.
struct DecoderRegisters {
    uint32_t lower;
    uint32_t upper;
    uint64_t window;     // target - lower, then the next bits; below them zeros or the bits after
    int filled;          // how many of the window's top bits are in use: 17 + the stream bits held
    size_t next;         // the next byte of the input block to go into the window
    ptrdiff_t fast_end;  // see BitReader::fast_end

    uint32_t target() const { return lower + offset(); }
    uint32_t offset() const { return static_cast<uint32_t>(window >> OFFSET_SHIFT); }
};

// The registers of the interval [lower, upper) with `target` (lower <=
// target < upper) and then the top 47 bits of `bits` to come, with no input
// block behind them.
inline DecoderRegisters registers_at(uint32_t lower, uint32_t upper, uint32_t target, uint64_t bits) {
    return {lower, upper, (uint64_t{target - lower} << OFFSET_SHIFT) | (bits >> START_BITS), 64, 0, -1};
}

// Bits of the coded stream, most significant first, read from the file in
// blocks into the window. Past the end of the stream every bit reads as 1.
// The bits taken are counted, so that the bytes the plain bit-at-a-time
// reader would have asked for (and how many of them lie past the end) are
// known exactly.
struct BitReader {
    explicit BitReader(std::FILE* archive) : stream(archive) {}
    BitReader(const BitReader&) = delete;
    BitReader& operator=(const BitReader&) = delete;

    std::FILE* stream;
    uint64_t window = 0;  // as in DecoderRegisters, between calls
    int filled = 0;       // 0 before the first refill: not even the target is in
    size_t next = 0;
    size_t end = 0;
    uint64_t input_start = 0;  // stream offset of input[0]
    uint64_t bytes_read = 0;   // bytes read from the file
    // The bits that may be taken, 8 * (stream bytes + MAX_BYTES_PAST_END),
    // counted from input[0]; no limit until the file has ended.
    int64_t block_limit = INT64_MAX;
    bool at_end = false;  // the file has ended; `input` is padded with ones
    std::array<uint8_t, INPUT_BLOCK> input;

    // The last `next` from which a refill loads 8 bytes of the block at once
    // and after which no symbol can take a bit past the limit: a refill
    // moves `next` on by at most 7 bytes, and no more bits are taken than
    // have been put into the window, 8 * next from input[0]. Below 0 when
    // there is no such byte.
    ptrdiff_t fast_end() const {
        const int64_t by_block = static_cast<int64_t>(end) - 8;
        const int64_t by_limit = block_limit / 8 - 7;
        return static_cast<ptrdiff_t>(by_block < by_limit ? by_block : by_limit);
    }

    // At least 56 bits in use in the window (so 39 stream bits, enough for a
    // code and an offset, each of at most 17 doublings). The new bits go
    // below those in use, so the offset (the top 17) stays as it was.
    [[gnu::always_inline]] void refill(DecoderRegisters& r) {
        assert(r.filled >= 0 && r.filled < 64);
        if (refills_quickly(r)) {
            refill_quickly(r);
        } else {
            window = r.window;
            filled = r.filled;
            next = r.next;
            refill_slowly();
            r.window = window;
            r.filled = filled;
            r.next = next;
            r.fast_end = fast_end();
        }
        assert(r.filled >= 56);
    }

    // Whether the refill takes its bytes from the block at once.
    [[gnu::always_inline]] static bool refills_quickly(const DecoderRegisters& r) {
        return static_cast<ptrdiff_t>(r.next) <= r.fast_end;
    }
    // The refill when it does.
    [[gnu::always_inline]] void refill_quickly(DecoderRegisters& r) const {
        assert(refills_quickly(r) && r.filled >= 0 && r.filled < 64);
        // As many whole bytes as fit: `filled` becomes 56 to 63, which is
        // filled | 56 for any `filled` of 0 to 63.
        r.window |= load_big_endian_64(input.data() + r.next) >> r.filled;
        r.next += (63u - static_cast<unsigned>(r.filled)) >> 3;
        r.filled |= 56;
    }

    // More bits taken than may be, as next * 8 - (filled - 17) > block_limit;
    // never so while next <= fast_end (no more bits are taken than are put
    // into the window), which is all but the last few bytes of each block.
    [[gnu::always_inline]] bool past_limit(const DecoderRegisters& r) const {
        return static_cast<ptrdiff_t>(r.next) > r.fast_end &&
               static_cast<int64_t>(r.next * 8) - (r.filled - START_BITS) > block_limit;
    }

    // The same, from the state stored in the reader. The 17 bits of the
    // target count as taken from the first refill on.
    uint64_t bits_taken() const {
        const int held = filled >= START_BITS ? filled - START_BITS : 0;
        return (input_start + next) * 8 - static_cast<uint64_t>(held);
    }
    // The bytes the bits taken come from, in full.
    uint64_t bytes_fetched() const { return (bits_taken() + 7) / 8; }
    uint64_t bytes_past_end() const {
        const uint64_t fetched = bytes_fetched();
        return at_end && fetched > bytes_read ? fetched - bytes_read : 0;
    }

    // Seeks the file back to just after the last byte fetched.
    void give_back() const;

private:
    void refill_slowly();
    void fill_input();
};

// The arithmetic decoder with its models, for one expansion.
// Between symbols: lower <= target < upper <= WHOLE and upper - lower > QUARTER.
// Starting and decoding have two forms: on DecoderRegisters held by the
// caller (the expansion loop's), and on the decoder's own members;
// renormalise works on DecoderRegisters only.
struct ArchiveDecoder {
    explicit ArchiveDecoder(std::FILE* archive) : bits(archive) {}

    uint32_t lower = 0;
    uint32_t upper = WHOLE;
    BitReader bits;
    FastCodeModel codes;
    OffsetModel offsets;

    // The target: lower + the window's top 17 bits (0 before start_decoding).
    uint32_t target() const { return registers().target(); }

    DecoderRegisters registers() const { return {lower, upper, bits.window, bits.filled, bits.next, bits.fast_end()}; }
    void keep(const DecoderRegisters& r) {
        lower = r.lower;
        upper = r.upper;
        bits.window = r.window;
        bits.filled = r.filled;
        bits.next = r.next;
    }

    // The first refill brings in the 17 bits of the target (lower is 0).
    void start_decoding(DecoderRegisters& r) { bits.refill(r); }

    // Doubles the interval until it straddles HALF outside the middle half,
    // the plain loop's doublings counted at once; the window's shift takes
    // in the target's new bits.
    [[gnu::always_inline]] static void renormalise(DecoderRegisters& r) {
        assert(r.lower < r.upper && r.upper <= WHOLE);
        const int n = doublings(r.lower, r.upper);
        // The target's 17 bits stay in the window.
        assert(r.filled - n >= START_BITS);
        const uint32_t low = (r.lower << n) & 0xFFFF;
        r.upper = low + ((r.upper - r.lower) << n);
        r.lower = low;
        r.window <<= n;
        r.filled -= n;
        assert(r.upper <= WHOLE && r.upper - r.lower > QUARTER);
        assert(r.window >> OFFSET_SHIFT < r.upper - r.lower);  // lower <= target < upper
    }

    // The code of the next symbol, on a window refilled for it (which
    // leaves enough bits for an offset to follow), with the code model's
    // state as the caller holds it (FastCodeModel::hold).
    template <class Ops>
    [[gnu::always_inline]] int decode_code(DecoderRegisters& r, FastCodeModel::LoopState<Ops>& held) {
        return decode_code<Ops>(r, held, r.offset());
    }
    // The same with r.offset() taken before the refill, which leaves it as
    // it is: the search then need not wait for the refill's bytes.
    template <class Ops>
    [[gnu::always_inline]] int decode_code(DecoderRegisters& r, FastCodeModel::LoopState<Ops>& held, uint32_t offset) {
        const int rank = decode_rank<Ops>(r, held, offset);
        const int code = codes.code_at_rank[to_index(rank)];
        codes.update<Ops>(rank, held);
        return code;
    }

    // The same for a symbol whose update cannot halve the code model (the
    // held total below WEIGHT_LIMIT).
    template <class Ops>
    [[gnu::always_inline]] int decode_code_within_limit(DecoderRegisters& r, FastCodeModel::LoopState<Ops>& held,
                                                        uint32_t offset) {
        const int rank = decode_rank<Ops>(r, held, offset);
        const int code = codes.code_at_rank[to_index(rank)];
        codes.update_within_limit<Ops>(rank, held);
        return code;
    }

    // The rank of the next code, its interval taken out of the registers,
    // the model left as it is: the part of decode_code that the next
    // symbol waits for.
    template <class Ops>
    [[gnu::always_inline]] int decode_rank(DecoderRegisters& r, const FastCodeModel::LoopState<Ops>& held,
                                           uint32_t offset) const {
        const uint32_t range = r.upper - r.lower;
        const uint32_t total = codes.total_of(held);
        assert(offset == r.offset() && offset < range && r.filled >= 56);  // offset is target - lower
        const auto key = static_cast<uint16_t>(((offset + 1) * total - 1) / range);
        assert(key < total);
        const FoundRank found = codes.find_rank_and_tail<Ops>(key, held.blocks);
        const int rank = found.rank;
        assert(rank >= 1 && rank <= CODE_COUNT);
        assert(found.tail <= key && key < found.tail + codes.rank_weight[to_index(rank)]);
        const ScaledReciprocal scaled = scale_reciprocal(range, codes.reciprocals[total]);
        const uint32_t tail = found.tail;  // and rank_tail(rank - 1) is tail + the weight
        const uint32_t below = divide_scaled(tail, scaled);
        r.upper = r.lower + divide_scaled(tail + codes.rank_weight[to_index(rank)], scaled);
        r.lower += below;
        r.window -= uint64_t{below} << OFFSET_SHIFT;
        renormalise(r);
        return rank;
    }

    // The offset of a match, right after its code.
    template <class Ops = PortableOps>
    [[gnu::always_inline]] int decode_offset(DecoderRegisters& r) const {
        const uint32_t range = r.upper - r.lower;
        const auto target_offset = static_cast<uint32_t>(r.window >> OFFSET_SHIFT);
        assert(target_offset < range);
        const auto key = static_cast<uint16_t>(((target_offset + 1) * OFFSET_TOTAL - 1) / range);
        const int offset = offsets.find_offset<Ops>(key);
        assert(offset >= 0 && offset < OFFSET_COUNT);
        assert(offsets.offset_tail[to_index(offset + 1)] <= key && key < offsets.offset_tail[to_index(offset)]);
        const ScaledReciprocal scaled = scale_reciprocal(range, reciprocal_of(OFFSET_TOTAL));
        const uint32_t below = divide_scaled(offsets.offset_tail[to_index(offset + 1)], scaled);
        r.upper = r.lower + divide_scaled(offsets.offset_tail[to_index(offset)], scaled);
        r.lower += below;
        r.window -= uint64_t{below} << OFFSET_SHIFT;
        renormalise(r);
        return offset;
    }

    void start_decoding() {
        auto r = registers();
        start_decoding(r);
        keep(r);
    }
    // Refills the window and decodes a code.
    template <class Ops = PortableOps>
    int decode_code() {
        auto r = registers();
        bits.refill(r);
        auto held = codes.hold<Ops>();
        const int code = decode_code<Ops>(r, held);
        codes.keep<Ops>(held);
        keep(r);
        return code;
    }
    template <class Ops = PortableOps>
    int decode_offset() {
        auto r = registers();
        const int offset = decode_offset<Ops>(r);
        keep(r);
        return offset;
    }
};

}  // namespace zarn
