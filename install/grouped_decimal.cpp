#include "install/grouped_decimal.h"

#include <algorithm>

namespace zarn {

GroupedDecimal grouped_decimal(uint32_t n) {
    GroupedDecimal out;
    if (n == 0) {
        out.chars[0] = '0';
        out.length = 1;
        return out;
    }
    // Digits from the least significant one up; positions 3, 7 and 11 take
    // a comma before the next digit. Reversed at the end into reading order.
    std::size_t i = 0;
    while (n != 0) {
        if (i != 0 && (i + 1) % 4 == 0) out.chars[i++] = ',';
        out.chars[i++] = static_cast<char>('0' + n % 10);
        n /= 10;
    }
    out.length = i;
    std::reverse(out.chars.begin(), out.chars.begin() + static_cast<std::ptrdiff_t>(i));
    return out;
}

}  // namespace zarn
