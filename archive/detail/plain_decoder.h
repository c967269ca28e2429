// The plain decoder the fast one must match byte for byte: the models'
// plain tables and binary searches, a renormalisation of one bit a turn,
// one byte of the stream at a time and a 4096-byte ring for the window.
// It reads the stream from memory and records how many bytes past its end
// it asked for. No program uses it: it is the yardstick the tests, the fuzz
// targets and the benchmarks hold the fast decoder to.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "archive/archive_decoder.h"
#include "archive/code_model.h"
#include "archive/coder_constants.h"
#include "archive/offset_model.h"
#include "base/to_index.h"

namespace zarn {

// The plain renormalisation, one doubling a turn: while [lower, upper)
// lies in the upper half (subtract HALF), in the middle half (subtract
// QUARTER) or in the lower half, the interval and the target are doubled and
// the target takes next_bit() as its new low bit; it stops when the
// interval straddles HALF and is not inside the middle half.
template <class NextBit>
void plain_renormalise(uint32_t& lower, uint32_t& upper, uint32_t& target, NextBit next_bit) {
    for (;;) {
        if (lower >= HALF) {
            target -= HALF;
            lower -= HALF;
            upper -= HALF;
        } else if (lower >= QUARTER && upper <= THREE_QUARTERS) {
            target -= QUARTER;
            lower -= QUARTER;
            upper -= QUARTER;
        } else if (upper > HALF) {
            return;
        }
        lower = 2 * lower;
        upper = 2 * upper;
        target = 2 * target + next_bit();
    }
}

struct PlainExpansion {
    ExpandStatus status = ExpandStatus::ok;
    std::vector<uint8_t> output;
    std::vector<uint32_t> ticks;
    uint32_t most_past_end = 0;  // the bytes past the end needed by the last symbol decoded
};

class PlainDecoder {
public:
    PlainDecoder(std::span<const uint8_t> stream, uint32_t past_end_limit) : stream_(stream), limit_(past_end_limit) {}

    PlainExpansion expand(uint32_t length) {
        PlainExpansion result;
        expand(length, result);
        return result;
    }

    // The same into `result`, whose vectors keep their storage: a caller
    // that expands again and again need not allocate each time.
    void expand(uint32_t length, PlainExpansion& result) {
        result.status = ExpandStatus::ok;
        result.output.clear();
        result.ticks.clear();
        result.most_past_end = 0;
        if (length == 0) return;
        for (int i = 0; i < START_BITS; ++i) target_ = 2 * target_ + read_bit();
        codes_.reset();
        offsets_.reset();
        std::array<uint8_t, WINDOW_SIZE> history = initial_window();
        int put = WINDOW_START;
        uint32_t count = 0;
        while (count < length) {
            const int code = decode_code();
            if (code >= FIRST_MATCH_CODE) {
                const int offset = decode_offset();
                if (past_end_ > limit_) return damaged(result);
                result.most_past_end = past_end_;
                const int source = put - offset - 1;
                for (int k = 0; k < code - MATCH_CODE_BIAS; ++k) {
                    const uint8_t byte = history[(source + k) & WINDOW_MASK];
                    result.output.push_back(byte);
                    history[to_index(put)] = byte;
                    put = (put + 1) & WINDOW_MASK;
                }
                count += static_cast<uint32_t>(code - MATCH_CODE_BIAS);
            } else {
                if (past_end_ > limit_) return damaged(result);
                result.most_past_end = past_end_;
                result.output.push_back(static_cast<uint8_t>(code));
                history[to_index(put)] = static_cast<uint8_t>(code);
                put = (put + 1) & WINDOW_MASK;
                ++count;
            }
            result.ticks.push_back(count);
        }
    }

    // The bytes of the stream asked for so far (past the end included).
    size_t bytes_fetched() const { return fetched_; }

private:
    static void damaged(PlainExpansion& result) { result.status = ExpandStatus::damaged; }

    unsigned read_bit() {
        mask_ >>= 1;
        if (mask_ == 0) {
            if (fetched_ < stream_.size()) {
                byte_ = stream_[fetched_];
            } else {
                byte_ = 0xFF;
                ++past_end_;
            }
            ++fetched_;
            mask_ = 0x80;
        }
        return (byte_ & mask_) != 0 ? 1u : 0u;
    }

    void renormalise() {
        plain_renormalise(lower_, upper_, target_, [this] { return read_bit(); });
    }

    int decode_code() {
        const uint32_t range = upper_ - lower_;
        const uint32_t total = codes_.rank_tail[0];
        const auto key = static_cast<uint16_t>(((target_ - lower_ + 1) * total - 1) / range);
        const int rank = codes_.find_rank(key);
        upper_ = lower_ + (range * codes_.rank_tail[to_index(rank - 1)]) / total;
        lower_ = lower_ + (range * codes_.rank_tail[to_index(rank)]) / total;
        renormalise();
        const int code = codes_.code_at_rank[to_index(rank)];
        codes_.update(rank);
        return code;
    }

    int decode_offset() {
        const uint32_t range = upper_ - lower_;
        const uint32_t total = offsets_.offset_tail[0];
        const auto key = static_cast<uint16_t>(((target_ - lower_ + 1) * total - 1) / range);
        const int offset = offsets_.search_offset(key);
        upper_ = lower_ + (range * offsets_.offset_tail[to_index(offset)]) / total;
        lower_ = lower_ + (range * offsets_.offset_tail[to_index(offset + 1)]) / total;
        renormalise();
        return offset;
    }

    std::span<const uint8_t> stream_;
    uint32_t limit_;
    size_t fetched_ = 0;
    uint32_t past_end_ = 0;
    uint8_t byte_ = 0;
    uint8_t mask_ = 0;
    uint32_t lower_ = 0;
    uint32_t upper_ = WHOLE;
    uint32_t target_ = 0;
    CodeModel codes_;
    OffsetModel offsets_;
};

// The plain decoder's expansion of `stream` for `length`.
inline PlainExpansion plain_expand(std::span<const uint8_t> stream, uint32_t length,
                                   uint32_t past_end_limit = MAX_BYTES_PAST_END) {
    return PlainDecoder(stream, past_end_limit).expand(length);
}

}  // namespace zarn
