#include "platform/terminal/terminal_style.h"

#include <cstdlib>
#include <string>
#include <string_view>

namespace zarn::host {
namespace {

bool set(const char* value) { return value != nullptr && value[0] != '\0'; }

char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// The character set is what follows the '.', up to an '@' modifier; a
// value without a '.' may be the character set alone ("UTF-8").
bool names_utf8(std::string_view locale) {
    const auto dot = locale.find('.');
    std::string_view codeset = dot == std::string_view::npos ? locale : locale.substr(dot + 1);
    codeset = codeset.substr(0, codeset.find('@'));
    std::string folded;
    for (char c : codeset) {
        if (c != '-' && c != '_') folded += lower(c);
    }
    return folded == "utf8";
}

}  // namespace

bool locale_is_utf8(const char* lc_all, const char* lc_ctype, const char* lang) {
    for (const char* value : {lc_all, lc_ctype, lang}) {
        if (set(value)) return names_utf8(value);
    }
    return false;
}

bool colorterm_has_true_color(const char* colorterm) {
    if (!set(colorterm)) return false;
    const std::string_view v = colorterm;
    return v == "truecolor" || v == "24bit";
}

TerminalStyle terminal_style_from_environment() {
    TerminalStyle style;
    style.utf8 = locale_is_utf8(std::getenv("LC_ALL"), std::getenv("LC_CTYPE"), std::getenv("LANG"));
    style.true_color = colorterm_has_true_color(std::getenv("COLORTERM"));
    return style;
}

}  // namespace zarn::host
