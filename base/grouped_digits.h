// A count in decimal with a comma between each group of three digits, as
// the host tools' messages print sizes: 102400 -> "102,400".
#pragma once

#include <cstdint>
#include <string>

namespace zarn {

std::string grouped_digits(uint64_t n);

}  // namespace zarn
