// The two characters of expando's progress bar, and how they are written:
// as the code page 437 bytes 0xB0 (light shade) and 0xDB (full block), or as
// the UTF-8 of the same glyphs for a terminal that expects UTF-8.
#pragma once

#include <cstdio>
#include <string_view>

namespace zarn {

struct BarGlyphs {
    std::string_view empty_cell;  // one cell of the empty bar
    std::string_view full_cell;   // one block that fills a cell
};

inline constexpr BarGlyphs CP437_BAR_GLYPHS{"\xB0", "\xDB"};
inline constexpr BarGlyphs UTF8_BAR_GLYPHS{"\xE2\x96\x91", "\xE2\x96\x88"};  // U+2591, U+2588

// The glyphs for `stream`: UTF-8 when it is a terminal and the environment's
// locale is UTF-8, code page 437 bytes otherwise (files, pipes, other locales).
BarGlyphs bar_glyphs_for(std::FILE* stream);

}  // namespace zarn
