#include "archive/archive_decoder.h"

namespace zarn {

void ArchiveDecoder::start_decoding() {
    for (int i = 0; i < START_BITS; ++i) target = 2 * target + bits.read_bit();
}

void ArchiveDecoder::renormalise() {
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
        target = 2 * target + bits.read_bit();
    }
}

int ArchiveDecoder::decode_code() {
    const uint32_t range = upper - lower;
    const uint32_t total = codes.rank_tail[0];
    const auto key = static_cast<uint16_t>(((target - lower + 1) * total - 1) / range);
    const int rank = codes.find_rank(key);
    upper = lower + (range * codes.rank_tail[rank - 1]) / total;
    lower = lower + (range * codes.rank_tail[rank]) / total;
    renormalise();
    const int code = codes.code_at_rank[rank];
    codes.update(rank);
    return code;
}

int ArchiveDecoder::decode_offset() {
    const uint32_t range = upper - lower;
    const uint32_t total = offsets.offset_tail[0];
    const auto key = static_cast<uint16_t>(((target - lower + 1) * total - 1) / range);
    const int offset = offsets.find_offset(key);
    upper = lower + (range * offsets.offset_tail[offset]) / total;
    lower = lower + (range * offsets.offset_tail[offset + 1]) / total;
    renormalise();
    return offset;
}

ExpandStatus expand_archive(std::FILE* archive, std::FILE* output, uint32_t length,
                            ProgressTick tick, void* context) {
    if (length == 0) return ExpandStatus::ok;

    ArchiveDecoder decoder(archive);
    decoder.start_decoding();
    decoder.codes.reset();
    decoder.offsets.reset();
    for (int i = 0; i < WINDOW_START; ++i) decoder.history[i] = 0x20;
    decoder.put_index = WINDOW_START;

    auto& history = decoder.history;
    int put = decoder.put_index;
    uint32_t count = 0;
    while (count < length) {
        const int code = decoder.decode_code();
        if (code < FIRST_MATCH_CODE) {
            if (decoder.bits.bytes_past_end > MAX_BYTES_PAST_END) return ExpandStatus::damaged;
            putc_unlocked(code, output);
            history[put] = static_cast<uint8_t>(code);
            put = (put + 1) & WINDOW_MASK;
            ++count;
        } else {
            const int offset = decoder.decode_offset();
            if (decoder.bits.bytes_past_end > MAX_BYTES_PAST_END) return ExpandStatus::damaged;
            const int source = put - offset - 1;
            const int n = code - MATCH_CODE_BIAS;
            for (int k = 0; k < n; ++k) {
                const uint8_t byte = history[(source + k) & WINDOW_MASK];
                putc_unlocked(byte, output);
                history[put] = byte;
                put = (put + 1) & WINDOW_MASK;
            }
            count += static_cast<uint32_t>(n);
        }
        if (tick != nullptr) tick(context, count);
        if (ferror_unlocked(output)) return ExpandStatus::write_failed;
    }
    decoder.put_index = put;
    return ExpandStatus::ok;
}

}  // namespace zarn
