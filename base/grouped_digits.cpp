/*
 * Copies decimal digits from left to right, placing commas by how many remain.
 */
#include "base/grouped_digits.h"

namespace zarn {

std::string grouped_digits(uint64_t n) {
    const std::string digits = std::to_string(n);
    std::string out;
    for (size_t i = 0; i < digits.size(); ++i) {
        // In 102400, three digits remain at i = 3, giving "102,"; i > 0 prevents a leading comma.
        if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
        out += digits[i];
    }
    return out;
}

}  // namespace zarn
