// An int that counts or places something (a position, a rank, a drive
// number less one) as the size_t that indexes an array, a vector or a span:
// the one conversion of sign the code makes on purpose, written out so that
// -Wsign-conversion flags only the others. Checked in Debug and sanitizer
// builds; free in Release.
#pragma once

#include <cassert>
#include <cstddef>

namespace zarn {

constexpr std::size_t to_index(int i) {
    assert(i >= 0);
    return static_cast<std::size_t>(i);
}

}  // namespace zarn
