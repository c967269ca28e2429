#include "tools/packer/lzari_packer.h"

#include <algorithm>
#include <memory>

#include "archive/coder_constants.h"
#include "tools/packer/match_finder.h"
#include "tools/packer/symbol_encoder.h"

namespace zarn {

std::vector<uint8_t> pack_archive(std::span<const uint8_t> data) {
    const auto length = static_cast<uint32_t>(data.size());
    std::vector<uint8_t> out{static_cast<uint8_t>(length), static_cast<uint8_t>(length >> 8),
                             static_cast<uint8_t>(length >> 16), static_cast<uint8_t>(length >> 24)};
    if (data.empty()) return out;
    out.reserve(data.size() / 2 + 64);

    // The window as the decoder starts it, oldest byte first (indexes 4036 to
    // 4095, then 0 to 4035), with the data after it.
    std::vector<uint8_t> buffer(WINDOW_SIZE + data.size());
    const auto window = initial_window();
    for (int age = 0; age < WINDOW_SIZE; ++age) buffer[age] = window[(WINDOW_START + age) & WINDOW_MASK];
    std::copy(data.begin(), data.end(), buffer.begin() + WINDOW_SIZE);

    const auto finder = std::make_unique<MatchFinder>(buffer);   // large: not on the stack
    for (int p = 0; p < WINDOW_SIZE; ++p) finder->insert(p);

    SymbolEncoder encoder(out);
    const int end = static_cast<int>(buffer.size());
    int p = WINDOW_SIZE;
    while (p < end) {
        const Match match = finder->insert(p);
        if (match.length >= MIN_MATCH) {
            encoder.put_match(match.length, p - match.position - 1);
            for (int k = 1; k < match.length; ++k) finder->insert(p + k);
            p += match.length;
        } else {
            encoder.put_literal(buffer[p]);
            ++p;
        }
    }
    encoder.finish();
    return out;
}

}  // namespace zarn
