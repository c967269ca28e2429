// Decimal text of a 32-bit unsigned number with a comma between each group of
// three digits counted from the right: 0, 999, 1,000, 4,294,967,295.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace zarn {

// Ten digits and three commas at most.
inline constexpr std::size_t GROUPED_DECIMAL_MAX = 13;

struct GroupedDecimal {
    std::array<char, GROUPED_DECIMAL_MAX + 1> chars{};  // zero-terminated
    std::size_t length = 0;
    std::string_view text() const { return {chars.data(), length}; }
};

GroupedDecimal grouped_decimal(uint32_t n);

}  // namespace zarn
