// The keys a FakeDos test types: text one key a byte, EXT for an extended
// key, lists joined with +.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "system/dos_services.h"

namespace zarn::test {

inline constexpr int16_t EXT = KEY_EXTENDED;  // an extended key: the next key is its scan code

// One key per byte of `text`.
inline std::vector<int16_t> keys_of(std::string_view text) {
    std::vector<int16_t> keys;
    for (char c : text) keys.push_back(static_cast<uint8_t>(c));
    return keys;
}

inline std::vector<int16_t> operator+(std::vector<int16_t> a, const std::vector<int16_t>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

}  // namespace zarn::test
