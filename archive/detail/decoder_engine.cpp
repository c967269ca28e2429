/*
 * Tops up the window byte by byte across block edges, pads an ended stream with ones and seeks
 * back over unused bytes.
 */
#include "archive/detail/decoder_engine.h"

#include <cstring>

namespace zarn {

void BitReader::refill_slowly() {
    while (filled < 56) {
        if (next == end) fill_input();
        // With 17 bits in use the shift is 39, which puts the byte directly below them.
        window |= uint64_t{input[next++]} << (56 - filled);
        filled += 8;
    }
}

void BitReader::fill_input() {
    input_start += next;
    next = 0;
    end = 0;
    if (!at_end) {
        end = std::fread(input.data(), 1, input.size(), stream);
        bytes_read += end;
        if (end < input.size()) at_end = true;
    }
    if (at_end) {
        // bytes_read stays as it is from here on.
        const uint64_t bit_limit = (bytes_read + MAX_BYTES_PAST_END) * 8;
        // A 10-byte stream read in one block gives (10 + 3) * 8 = 104 bits from input[0].
        block_limit = static_cast<int64_t>(bit_limit) - static_cast<int64_t>(input_start * 8);
        std::memset(input.data() + end, 0xFF, input.size() - end);
        end = input.size();
    }
}

void BitReader::give_back() const {
    const uint64_t fetched = bytes_fetched();
    const uint64_t kept = fetched < bytes_read ? fetched : bytes_read;
    if (bytes_read > kept) std::fseek(stream, -static_cast<long>(bytes_read - kept), SEEK_CUR);
}

}  // namespace zarn
