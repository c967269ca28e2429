// The one UTF-8 locale rule that the screen and expando's bar share.
#include "base/locale_utf8.h"

#include <gtest/gtest.h>

#include <string>

namespace zarn::test {
namespace {

TEST(LocaleUtf8, TheFirstSetVariableNamesTheCodeset) {
    struct Case {
        const char *lc_all, *lc_ctype, *lang;
        bool utf8;
    };
    const Case cases[] = {
        {nullptr, nullptr, "en_GB.UTF-8", true},
        {nullptr, nullptr, "C.UTF-8", true},
        {nullptr, nullptr, "C.utf8", true},
        {nullptr, nullptr, "en_GB.utf8", true},
        {nullptr, nullptr, "de_DE.utf-8@euro", true},
        {nullptr, nullptr, "de_DE.UTF-8@euro", true},
        {nullptr, nullptr, "en_US.Utf_8", true},  // spelled as the C library still takes it
        {nullptr, nullptr, "UTF-8", true},        // a codeset alone, as macOS sends it
        {nullptr, nullptr, "utf8", true},
        {nullptr, "UTF-8", "C", true},
        {nullptr, "C.UTF-8", "C", true},  // LC_CTYPE overrides LANG
        {nullptr, nullptr, "en_US.ISO-8859-1", false},
        {nullptr, nullptr, "en_US.UTF-16", false},
        {nullptr, nullptr, "en_US.utf8x", false},
        {nullptr, nullptr, "C", false},
        {nullptr, nullptr, "POSIX", false},
        {nullptr, nullptr, nullptr, false},
        {"C", "en_US.UTF-8", "en_US.UTF-8", false},  // LC_ALL decides
        {"C", nullptr, "en_US.UTF-8", false},
        {"", "en_US.UTF-8", "C", true},  // empty is not set
        {"", "", "C.utf-8", true},
        {nullptr, "", "POSIX", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("LC_ALL=") + (c.lc_all ? c.lc_all : "(unset)") +
                     " LC_CTYPE=" + (c.lc_ctype ? c.lc_ctype : "(unset)") + " LANG=" + (c.lang ? c.lang : "(unset)"));
        EXPECT_EQ(locale_names_utf8(c.lc_all, c.lc_ctype, c.lang), c.utf8);
    }
}

}  // namespace
}  // namespace zarn::test
