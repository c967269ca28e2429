// Whether the locale the environment names has the UTF-8 character set: the
// one rule for the screen on a terminal and for expando's progress bar.
#pragma once

namespace zarn {

// The first of the three that is set and not empty decides, in the order the
// C library uses for LC_CTYPE: LC_ALL, then LC_CTYPE, then LANG; null means
// unset. A name is language[_territory][.codeset][@modifier], or a codeset
// alone (as macOS terminals send "UTF-8" over ssh). The codeset is compared
// as the C library normalises it: letters and digits only, case ignored, so
// "UTF-8", "utf8" and "Utf_8" all name UTF-8.
bool locale_names_utf8(const char* lc_all, const char* lc_ctype, const char* lang);

// The same, for this process's environment.
bool environment_locale_is_utf8();

}  // namespace zarn
