#include "tools/lzari_packer.h"

#include "archive/code_model.h"
#include "archive/coder_constants.h"
#include "archive/offset_model.h"
#include "tools/match_finder.h"

namespace zarn {
namespace {

// The arithmetic coder that mirrors the decoder step for step: the same
// bounds, and the renormalisation cases in the decoder's order, so that every
// doubling here is one bit that the decoder reads there.
class ArithmeticEncoder {
public:
    explicit ArithmeticEncoder(std::vector<uint8_t>& out) : out_(out) {}

    // Narrows the interval to [low, high) out of total.
    void encode(uint32_t low, uint32_t high, uint32_t total) {
        const uint32_t range = upper_ - lower_;
        upper_ = lower_ + (range * high) / total;
        lower_ = lower_ + (range * low) / total;
        for (;;) {
            if (lower_ >= HALF) {
                emit(1);
                lower_ -= HALF;
                upper_ -= HALF;
            } else if (lower_ >= QUARTER && upper_ <= THREE_QUARTERS) {
                ++pending_;
                lower_ -= QUARTER;
                upper_ -= QUARTER;
            } else if (upper_ > HALF) {
                break;
            } else {
                emit(0);
            }
            lower_ = 2 * lower_;
            upper_ = 2 * upper_;
        }
    }

    // Ends the stream. The decoder reads ones past the end, so the bits sent
    // here, followed by ones, must point into the final interval.
    void finish() {
        ++pending_;
        emit(lower_ < QUARTER ? 0 : 1);
        if (mask_ != 0x80) out_.push_back(static_cast<uint8_t>(byte_ | (mask_ * 2 - 1)));
    }

private:
    void put_bit(unsigned bit) {
        if (bit != 0) byte_ |= mask_;
        mask_ >>= 1;
        if (mask_ == 0) {
            out_.push_back(byte_);
            byte_ = 0;
            mask_ = 0x80;
        }
    }
    void emit(unsigned bit) {
        put_bit(bit);
        for (; pending_ > 0; --pending_) put_bit(bit ^ 1);
    }

    std::vector<uint8_t>& out_;
    uint32_t lower_ = 0;
    uint32_t upper_ = WHOLE;
    uint32_t pending_ = 0;
    uint8_t byte_ = 0;
    uint8_t mask_ = 0x80;
};

}  // namespace

std::vector<uint8_t> pack_archive(std::span<const uint8_t> data) {
    const auto length = static_cast<uint32_t>(data.size());
    std::vector<uint8_t> out{static_cast<uint8_t>(length), static_cast<uint8_t>(length >> 8),
                             static_cast<uint8_t>(length >> 16), static_cast<uint8_t>(length >> 24)};
    if (data.empty()) return out;
    out.reserve(data.size() / 2 + 64);

    // The window as the decoder starts it, oldest byte first: the 60 zero
    // bytes at indexes 4036-4095, then the spaces at 0-4035. The data follows.
    std::vector<uint8_t> buffer(WINDOW_SIZE + data.size());
    const auto window = initial_window();
    for (int age = 0; age < WINDOW_SIZE; ++age) buffer[age] = window[(WINDOW_START + age) & WINDOW_MASK];
    std::copy(data.begin(), data.end(), buffer.begin() + WINDOW_SIZE);

    MatchFinder finder(buffer);
    for (int p = 0; p < WINDOW_SIZE; ++p) finder.insert(p);

    CodeModel codes;
    codes.reset();
    OffsetModel offsets;
    offsets.reset();
    ArithmeticEncoder coder(out);
    auto encode_code = [&](int code) {
        const int rank = codes.rank_of_code[code];
        coder.encode(codes.rank_tail[rank], codes.rank_tail[rank - 1], codes.rank_tail[0]);
        codes.update(rank);
    };

    const int end = static_cast<int>(buffer.size());
    int p = WINDOW_SIZE;
    while (p < end) {
        const Match match = finder.insert(p);
        if (match.length >= MIN_MATCH) {
            const int offset = p - match.position - 1;
            encode_code(match.length + MATCH_CODE_BIAS);
            coder.encode(offsets.offset_tail[offset + 1], offsets.offset_tail[offset],
                         offsets.offset_tail[0]);
            for (int k = 1; k < match.length; ++k) finder.insert(p + k);
            p += match.length;
        } else {
            encode_code(buffer[p]);
            ++p;
        }
    }
    coder.finish();
    return out;
}

}  // namespace zarn
