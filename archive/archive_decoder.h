// Expansion of one archive: a 4-byte little-endian length, then an LZARI
// coded bit stream (most significant bit first), with no end marker.
#pragma once

#include <array>
#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "archive/block_search.h"
#include "archive/coder_constants.h"
#include "archive/fast_code_model.h"
#include "archive/offset_model.h"
#include "archive/total_reciprocal.h"

namespace zarn {

// Called after every decoded symbol (a literal, or a whole match) with the
// number of bytes written to the output so far.
using ProgressTick = void (*)(void* context, uint32_t count);

enum class ExpandStatus {
    ok,            // the output has the length's worth of bytes (or up to 59 more)
    damaged,       // the stream ran out before the length was reached
    write_failed,  // the output stream reported an error
};

// Bytes the decoder may need past the end of the stream before the archive
// counts as damaged; the missing bytes read as all ones. The decoder holds
// 17 bits ahead of the interval, so a sound encoder's stream, ended by a bit
// or two and a byte padded with ones, is never more than 3 bytes short of
// them. A symbol that needs a 4th byte past the end is not written: the
// expansion stops there as damaged.
inline constexpr uint32_t MAX_BYTES_PAST_END = 3;

// Which implementation of the model searches and updates expands: the
// fastest this processor runs (AVX2 on x86-64), or the portable plain C++
// one. Both give the same bytes and statuses. Setting the environment
// variable ZARN_PORTABLE_DECODER=1 (read once per process) makes `fastest`
// mean the portable one too.
enum class DecoderPath { fastest, portable };

// True when `path` runs the AVX2 implementation in this process.
bool uses_avx2(DecoderPath path);

// Reads the coded stream from `archive` (positioned just after the length
// field) and writes the decoded bytes to `output` until `length` bytes are
// out, calling `tick` (when not null) after each symbol. A length of 0 reads
// nothing. A match is always written whole, so the output may run up to 59
// bytes past the length. The output is written in blocks of a few hundred
// KiB; the archive is read in blocks and left positioned just after the
// last byte the decoder asked for (when it can seek).
ExpandStatus expand_archive(std::FILE* archive, std::FILE* output, uint32_t length, ProgressTick tick,
                            void* context, DecoderPath path = DecoderPath::fastest);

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
constexpr int doublings(uint32_t lower, uint32_t upper) {
    const int agreeing = std::countl_zero(lower ^ (upper - 1)) - 15;
    const uint32_t low = (lower << agreeing) & 0xFFFF;
    const uint32_t high = (upper - 1) << agreeing;
    const uint32_t middle = low & ~high;   // bits 15 and down
    return agreeing + std::countl_zero((~middle << 16) | 0x8000);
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

// The decoder's state that changes with every symbol: the interval, the
// target and the bit reader's position. The expansion loop keeps it in local
// variables (so in registers), apart from the tables, and stores it back
// into the ArchiveDecoder and BitReader only around a call out.
struct DecoderRegisters {
    uint32_t lower;
    uint32_t upper;
    uint32_t target;
    uint64_t bit_buffer;   // the next bits from the top; below them zeros or the bits after
    int bit_count;         // how many of the top bits are the next ones
    size_t next;           // the next byte of the input block to go into bit_buffer
    size_t end;            // bytes in the input block
};

// Bits of the coded stream, most significant first, read from the file in
// blocks into a 64-bit buffer. Past the end of the stream every bit reads as
// 1. The bits taken are counted, so that the bytes the plain bit-at-a-time
// reader would have asked for (and how many of them lie past the end) are
// known exactly.
struct BitReader {
    explicit BitReader(std::FILE* archive) : stream(archive) {}
    BitReader(const BitReader&) = delete;
    BitReader& operator=(const BitReader&) = delete;

    std::FILE* stream;
    uint64_t bit_buffer = 0;     // as in DecoderRegisters, between calls
    int bit_count = 0;
    size_t next = 0;
    size_t end = 0;
    uint64_t input_start = 0;    // stream offset of input[0]
    uint64_t bytes_read = 0;     // bytes read from the file
    uint64_t bit_limit = UINT64_MAX;   // bits that may be taken: 8 * (stream bytes + MAX_BYTES_PAST_END)
    int64_t block_limit = INT64_MAX;   // the same counted from input[0]
    bool at_end = false;         // the file has ended; `input` is padded with ones
    std::array<uint8_t, INPUT_BLOCK> input;

    // At least 56 bits in the bit buffer.
    void refill(DecoderRegisters& r) {
        if (r.end - r.next >= 8) {
            r.bit_buffer |= load_big_endian_64(input.data() + r.next) >> r.bit_count;
            const int bytes = (63 - r.bit_count) >> 3;
            r.next += static_cast<size_t>(bytes);
            r.bit_count += 8 * bytes;
        } else {
            bit_buffer = r.bit_buffer;
            bit_count = r.bit_count;
            next = r.next;
            refill_slowly();
            r.bit_buffer = bit_buffer;
            r.bit_count = bit_count;
            r.next = next;
            r.end = end;
        }
    }

    // The next n bits (0 <= n <= bit_count, n <= 32).
    static uint32_t take(DecoderRegisters& r, int n) {
        const auto bits = static_cast<uint32_t>((r.bit_buffer >> 32) >> (32 - n));
        r.bit_buffer <<= n;
        r.bit_count -= n;
        return bits;
    }

    // bits_taken(r) > bit_limit, as next * 8 - bit_count > block_limit.
    bool past_limit(const DecoderRegisters& r) const {
        return static_cast<int64_t>(r.next * 8) - r.bit_count > block_limit;
    }

    // The same, from the state stored in the reader.
    uint64_t bits_taken() const { return (input_start + next) * 8 - static_cast<uint64_t>(bit_count); }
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
// Each step has two forms: on DecoderRegisters held by the caller (the
// expansion loop's), and on the decoder's own members.
struct ArchiveDecoder {
    explicit ArchiveDecoder(std::FILE* archive) : bits(archive) {}

    uint32_t lower = 0;
    uint32_t upper = WHOLE;
    uint32_t target = 0;
    BitReader bits;
    FastCodeModel codes;
    OffsetModel offsets;

    DecoderRegisters registers() const {
        return {lower, upper, target, bits.bit_buffer, bits.bit_count, bits.next, bits.end};
    }
    void keep(const DecoderRegisters& r) {
        lower = r.lower;
        upper = r.upper;
        target = r.target;
        bits.bit_buffer = r.bit_buffer;
        bits.bit_count = r.bit_count;
        bits.next = r.next;
        bits.end = r.end;
    }

    void start_decoding(DecoderRegisters& r) {
        bits.refill(r);
        r.target = BitReader::take(r, START_BITS);
    }

    // Doubles the interval until it straddles HALF outside the middle half,
    // the plain loop's doublings counted at once.
    static void renormalise(DecoderRegisters& r) {
        const int n = doublings(r.lower, r.upper);
        const uint32_t low = (r.lower << n) & 0xFFFF;
        r.upper = low + ((r.upper - r.lower) << n);
        r.target = low + (((r.target - r.lower) << n) | BitReader::take(r, n));
        r.lower = low;
    }

    // The code of the next symbol; leaves at least 17 bits in the buffer
    // for an offset to follow.
    template <class Ops = PortableOps>
    int decode_code(DecoderRegisters& r) {
        bits.refill(r);
        const uint32_t range = r.upper - r.lower;
        const uint32_t total = codes.total();
        const auto key = static_cast<uint16_t>(((r.target - r.lower + 1) * total - 1) / range);
        const int rank = codes.find_rank<Ops>(key);
        const uint64_t reciprocal = codes.total_reciprocal();
        const uint32_t tail = codes.rank_tail(rank);   // and rank_tail(rank - 1) is tail + the weight
        r.upper = r.lower + divide_by_reciprocal(range * (tail + codes.rank_weight[rank]), reciprocal);
        r.lower = r.lower + divide_by_reciprocal(range * tail, reciprocal);
        renormalise(r);
        const int code = codes.code_at_rank[rank];
        codes.update<Ops>(rank);
        return code;
    }

    // The offset of a match, right after its code.
    template <class Ops = PortableOps>
    int decode_offset(DecoderRegisters& r) const {
        const uint32_t range = r.upper - r.lower;
        const uint32_t total = offsets.offset_tail[0];
        const auto key = static_cast<uint16_t>(((r.target - r.lower + 1) * total - 1) / range);
        const int offset = offsets.find_offset<Ops>(key);
        r.upper = r.lower + divide_by_reciprocal(range * offsets.offset_tail[offset], offsets.total_reciprocal);
        r.lower = r.lower + divide_by_reciprocal(range * offsets.offset_tail[offset + 1], offsets.total_reciprocal);
        renormalise(r);
        return offset;
    }

    void start_decoding() {
        auto r = registers();
        start_decoding(r);
        keep(r);
    }
    void renormalise() {
        auto r = registers();
        renormalise(r);
        keep(r);
    }
    template <class Ops = PortableOps>
    int decode_code() {
        auto r = registers();
        const int code = decode_code<Ops>(r);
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
