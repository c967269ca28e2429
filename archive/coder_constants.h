// The constants of the archive's coded stream, shared by the decoder and the
// packer: the arithmetic coder's range, the window and the match lengths.
#pragma once

#include <array>
#include <cstdint>

#include "base/to_index.h"

namespace zarn {

inline constexpr uint32_t QUARTER = 0x8000;
inline constexpr uint32_t HALF = 0x10000;
inline constexpr uint32_t THREE_QUARTERS = 0x18000;
inline constexpr uint32_t WHOLE = 0x20000;

inline constexpr int START_BITS = 17;  // bits in `target` before the first code

inline constexpr int WINDOW_SIZE = 4096;
inline constexpr int WINDOW_MASK = WINDOW_SIZE - 1;
inline constexpr int MAX_MATCH = 60;
inline constexpr int MIN_MATCH = 3;
inline constexpr int WINDOW_START = WINDOW_SIZE - MAX_MATCH;          // 4036, first write index
inline constexpr int FIRST_MATCH_CODE = 256;                          // code of a 3-byte match
inline constexpr int MATCH_CODE_BIAS = FIRST_MATCH_CODE - MIN_MATCH;  // length = code - 253

// The window as decoding starts: spaces below WINDOW_START, zero bytes above.
inline constexpr std::array<uint8_t, WINDOW_SIZE> initial_window() {
    std::array<uint8_t, WINDOW_SIZE> window{};
    for (int i = 0; i < WINDOW_START; ++i) window[to_index(i)] = 0x20;
    return window;
}

}  // namespace zarn
