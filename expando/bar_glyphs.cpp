/*
 * Chooses the bar's glyph bytes; redirected output gets CP437 without the locale being consulted.
 */
#include "expando/bar_glyphs.h"

#include <unistd.h>

#include "base/locale_utf8.h"

namespace zarn {

BarGlyphs bar_glyphs_for(std::FILE* stream) {
    if (isatty(fileno(stream)) != 1) return CP437_BAR_GLYPHS;
    return environment_locale_is_utf8() ? UTF8_BAR_GLYPHS : CP437_BAR_GLYPHS;
}

}  // namespace zarn
