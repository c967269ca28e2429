#include "base/locale_utf8.h"

#include <cstdlib>
#include <string_view>

namespace zarn {

namespace {

// The codeset of a locale name: what follows the '.', up to an '@'
// modifier; a name without a '.' may be the codeset alone.
std::string_view codeset_of(std::string_view name) {
    const std::size_t dot = name.find('.');
    std::string_view codeset = dot == std::string_view::npos ? name : name.substr(dot + 1);
    return codeset.substr(0, codeset.find('@'));
}

bool is_utf8_codeset(std::string_view codeset) {
    char folded[8];
    std::size_t length = 0;
    for (const char c : codeset) {
        const bool digit = c >= '0' && c <= '9';
        const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        if (!digit && !letter) continue;
        if (length == sizeof folded) return false;
        folded[length++] = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    }
    return std::string_view(folded, length) == "utf8";
}

}  // namespace

bool locale_names_utf8(const char* lc_all, const char* lc_ctype, const char* lang) {
    for (const char* name : {lc_all, lc_ctype, lang}) {
        if (name != nullptr && name[0] != '\0') return is_utf8_codeset(codeset_of(name));
    }
    return false;
}

bool environment_locale_is_utf8() {
    return locale_names_utf8(std::getenv("LC_ALL"), std::getenv("LC_CTYPE"), std::getenv("LANG"));
}

}  // namespace zarn
