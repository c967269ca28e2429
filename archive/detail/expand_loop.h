// The expansion loop, a template on the model operations (PortableOps or
// Avx2Ops), with the progress watch's check (watch_count) made inline once
// per symbol. archive_decoder.cpp chooses the operations at run time.
#pragma once

#include <array>
#include <cassert>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <type_traits>

#include "archive/archive_decoder.h"
#include "archive/detail/decoder_engine.h"

namespace zarn {

inline constexpr size_t OUTPUT_BLOCK = 256 * 1024;
inline constexpr size_t OUTPUT_SLACK = 128;  // a match's copy may run up to 16 bytes past its end

// The decoded bytes since the last write, with the 4096-byte window in
// front of them, so that a match copies from behind the write position
// with no wrapping. Before the first byte the window is 60 zero bytes then
// 4036 spaces: the plain ring buffer's bytes, read back from the first
// write index.
struct OutputWindow {
    std::array<uint8_t, WINDOW_SIZE + OUTPUT_BLOCK + OUTPUT_SLACK> bytes;

    uint8_t* start() {
        std::memset(bytes.data(), 0, WINDOW_SIZE - WINDOW_START);
        std::memset(bytes.data() + (WINDOW_SIZE - WINDOW_START), 0x20, WINDOW_START);
        return bytes.data() + WINDOW_SIZE;
    }
    // Once `put` is here, the block is written.
    const uint8_t* flush_mark() const { return bytes.data() + WINDOW_SIZE + OUTPUT_BLOCK; }

    // Writes the bytes before `put` and keeps the last 4096 as the window;
    // the new write position, or null when the output failed.
    uint8_t* flush(std::FILE* output, uint8_t* put) {
        uint8_t* const first = bytes.data() + WINDOW_SIZE;
        const auto size = static_cast<size_t>(put - first);
        if (size != 0 && std::fwrite(first, 1, size, output) != size) return nullptr;
        std::memmove(bytes.data(), put - WINDOW_SIZE, WINDOW_SIZE);
        return ferror_unlocked(output) == 0 ? first : nullptr;
    }
};

namespace detail {

// Where `put` has to stop for a look: at the end of the output block, or
// where the count reaches the length when that comes first.
inline uint8_t* stop_for(uint8_t* put, const uint8_t* flush_mark, uint32_t remaining) {
    return remaining < static_cast<size_t>(flush_mark - put) ? put + remaining : const_cast<uint8_t*>(flush_mark);
}

// One symbol, its bytes put at `put` and counted, the watch checked; false
// when the archive is damaged. The quick form is for a symbol that cannot
// need the rare work: a refill from memory and no halving of the code
// model.
template <class Ops, bool quick>
[[gnu::always_inline]] inline bool expand_symbol(ArchiveDecoder& decoder, DecoderRegisters& r,
                                                 FastCodeModel::LoopState<Ops>& held, const OutputWindow& window,
                                                 uint8_t*& put, uint32_t& count, ProgressWatch& watch) {
    const uint32_t target_offset = r.offset();
    int code;
    if constexpr (quick) {
        decoder.bits.refill_quickly(r);
        code = decoder.decode_code_within_limit<Ops>(r, held, target_offset);
    } else {
        decoder.bits.refill(r);
        code = decoder.decode_code<Ops>(r, held, target_offset);
    }
    if (code < FIRST_MATCH_CODE) {
        if (decoder.bits.past_limit(r)) return false;
        *put++ = static_cast<uint8_t>(code);
        ++count;
    } else {
        const int offset = decoder.decode_offset<Ops>(r);
        if (decoder.bits.past_limit(r)) return false;
        const uint8_t* from = put - offset - 1;
        const int n = code - MATCH_CODE_BIAS;
        // The match's source lies within the window kept in front, and its
        // copy, rounded up to 16, within the block and its slack.
        assert(offset >= 0 && offset < WINDOW_SIZE && n >= MIN_MATCH && n <= MAX_MATCH);
        assert(from >= window.bytes.data() && put + (n + 15) / 16 * 16 <= window.bytes.data() + window.bytes.size());
        (void)window;
        if (offset + 1 >= 16) {
            // Whole chunks of 16 from at least 16 back: each chunk reads only
            // bytes already in place.
            for (int k = 0; k < n; k += 16) std::memcpy(put + k, from + k, 16);
        } else {
            for (int k = 0; k < n; ++k) put[k] = from[k];
        }
        put += n;
        count += static_cast<uint32_t>(n);
    }
    watch_count(watch, count);
    return true;
}

// The whole expansion for `length` > 0.
template <class Ops>
[[gnu::always_inline]] inline ExpandStatus expand_loop(ArchiveDecoder& decoder, OutputWindow& window, std::FILE* output,
                                                       uint32_t length, ProgressWatch& watch) {
    DecoderRegisters r = decoder.registers();
    decoder.start_decoding(r);
    decoder.codes.reset();
    decoder.offsets.reset();
    // The code model's block tails (in registers, for Avx2Ops) and total,
    // held until the loop ends.
    auto held = decoder.codes.hold<Ops>();
    uint8_t* put = window.start();
    const uint8_t* const flush_mark = window.flush_mark();
    // The count and `put` move on together, so one comparison with `stop`
    // finds both the end of the block and the end of the expansion.
    uint8_t* stop = stop_for(put, flush_mark, length);

    uint32_t count = 0;
    // The quick symbols run in a loop of their own that calls out to
    // nothing but the watch, so that the compiler can keep the decoder's
    // state in registers there rather than in memory around calls it never
    // makes. The portable path, whose block tails stay in memory, measured
    // no faster so (2-4% slower), and runs every symbol in the one loop.
    constexpr bool split = !std::is_same_v<Ops, BaselineOps>;
    auto quick = [&] {
        return split && put < stop && decoder.bits.refills_quickly(r) && decoder.codes.total_of(held) < WEIGHT_LIMIT;
    };

    ExpandStatus status = ExpandStatus::ok;
    for (;;) {
        if (put >= stop) {
            if (count >= length) break;
            put = window.flush(output, put);
            if (put == nullptr) {
                decoder.codes.keep<Ops>(held);
                decoder.keep(r);
                decoder.bits.give_back();
                return ExpandStatus::write_failed;
            }
            stop = stop_for(put, flush_mark, length - count);
        }
        assert(put < stop);
        bool intact;
        if (quick()) {
            do {
                intact = expand_symbol<Ops, true>(decoder, r, held, window, put, count, watch);
            } while (intact && quick());
        } else {
            intact = expand_symbol<Ops, false>(decoder, r, held, window, put, count, watch);
        }
        if (!intact) {
            status = ExpandStatus::damaged;
            break;
        }
    }
    decoder.codes.keep<Ops>(held);
    decoder.keep(r);
    decoder.bits.give_back();
    if (window.flush(output, put) == nullptr) return ExpandStatus::write_failed;
    return status;
}

[[gnu::flatten]] inline ExpandStatus expand_portable(std::FILE* archive, std::FILE* output, uint32_t length,
                                                     ProgressWatch& watch) {
    ArchiveDecoder decoder(archive);
    OutputWindow window;
    return expand_loop<BaselineOps>(decoder, window, output, length, watch);
}

#if defined(ZARN_HAVE_AVX2_OPS)
[[gnu::flatten]] ZARN_AVX2 inline ExpandStatus expand_avx2(std::FILE* archive, std::FILE* output, uint32_t length,
                                                           ProgressWatch& watch) {
    ArchiveDecoder decoder(archive);
    OutputWindow window;
    return expand_loop<Avx2Ops>(decoder, window, output, length, watch);
}
#endif

}  // namespace detail

}  // namespace zarn
