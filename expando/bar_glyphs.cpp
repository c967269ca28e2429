#include "expando/bar_glyphs.h"

#include <cstdlib>
#include <unistd.h>

namespace zarn {

namespace {

char lower_ascii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool equal_ignoring_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (lower_ascii(a[i]) != lower_ascii(b[i])) return false;
    }
    return true;
}

// A locale name is language[_territory][.codeset][@modifier]; the C library
// accepts the codeset as "UTF-8" or "utf8" in any case.
bool names_utf8_codeset(std::string_view name) {
    size_t dot = name.find('.');
    if (dot == std::string_view::npos) return false;
    std::string_view codeset = name.substr(dot + 1);
    codeset = codeset.substr(0, codeset.find('@'));
    return equal_ignoring_case(codeset, "UTF-8") || equal_ignoring_case(codeset, "utf8");
}

}  // namespace

bool locale_names_utf8(const char* lc_all, const char* lc_ctype, const char* lang) {
    for (const char* name : {lc_all, lc_ctype, lang}) {
        if (name != nullptr && name[0] != '\0') return names_utf8_codeset(name);
    }
    return false;
}

BarGlyphs bar_glyphs_for(std::FILE* stream) {
    if (isatty(fileno(stream)) != 1) return CP437_BAR_GLYPHS;
    bool utf8 = locale_names_utf8(std::getenv("LC_ALL"), std::getenv("LC_CTYPE"), std::getenv("LANG"));
    return utf8 ? UTF8_BAR_GLYPHS : CP437_BAR_GLYPHS;
}

}  // namespace zarn
