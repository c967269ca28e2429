/*
 * Settles how output is to be drawn from what the terminal and the environment announce. The
 * decision uses its arguments alone; the environment variant only gathers them.
 */
#include "platform/terminal/terminal_style.h"

#include <cstdlib>
#include <string>
#include <string_view>

#include "base/locale_utf8.h"

namespace zarn::host {
namespace {

bool set(const char* value) { return value != nullptr && value[0] != '\0'; }

}  // namespace

bool colorterm_has_true_color(const char* colorterm) {
    if (!set(colorterm)) return false;
    const std::string_view v = colorterm;
    return v == "truecolor" || v == "24bit";
}

bool code_page_437_asked(const char* code_page) { return set(code_page) && std::string_view(code_page) == "437"; }

TerminalStyle terminal_style_for(const TerminalCapabilities& caps, bool utf8_locale, const char* colorterm,
                                 const char* code_page) {
    TerminalStyle style;
    const bool raw = code_page_437_asked(code_page);
    // "437" wins over a UTF-8 locale and leaves both utf8 and narrow false, which stands for raw
    // bytes. Otherwise exactly one of the two is true.
    style.utf8 = utf8_locale && !raw;
    style.narrow = !style.utf8 && !raw;
    if (style.narrow) style.line_drawing = caps.line_drawing;
    style.true_color = colorterm_has_true_color(colorterm);
    // Without true colour, a count of 8 sets this and 16 does not.
    style.eight_colors = !style.true_color && caps.colors < 16;
    return style;
}

TerminalStyle terminal_style_from_environment() {
    return terminal_style_for(this_terminal(), environment_locale_is_utf8(), std::getenv("COLORTERM"),
                              std::getenv(CODE_PAGE_VARIABLE));
}

}  // namespace zarn::host
