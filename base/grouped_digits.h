// A count in decimal with a comma between each group of three digits
// counted from the right, as the installer shows free space and the host
// tools' messages print sizes: 102400 -> "102,400".
#pragma once

#include <cstdint>
#include <string>

namespace zarn {

std::string grouped_digits(uint64_t n);

}  // namespace zarn
