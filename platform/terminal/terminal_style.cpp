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

TerminalStyle terminal_style_from_environment() {
    TerminalStyle style;
    style.utf8 = environment_locale_is_utf8();
    style.true_color = colorterm_has_true_color(std::getenv("COLORTERM"));
    return style;
}

}  // namespace zarn::host
