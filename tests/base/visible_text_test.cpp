#include "base/visible_text.h"

#include <gtest/gtest.h>

#include <string>

namespace zarn::test {
namespace {

TEST(VisibleText, ControlCharactersAndInvalidBytesAreEscaped) {
    struct Case {
        std::string text;
        std::string visible;
    };
    const Case cases[] = {
        {"", ""},
        {"INSTALL.EXE", "INSTALL.EXE"},
        {"disk 1/README.TXT", "disk 1/README.TXT"},
        {"a\\b", "a\\b"},  // a backslash stays
        {"L\xC3\xA9"
         "ame.txt",
         "L\xC3\xA9"
         "ame.txt"},  // valid UTF-8 stays
        {"\xE2\x82\xAC \xF0\x9F\x92\xBE", "\xE2\x82\xAC \xF0\x9F\x92\xBE"},
        {"\x1b[31mred", "\\x1b[31mred"},
        {"tab\there", "tab\\there"},
        {"two\r\nlines", "two\\r\\nlines"},
        {std::string("nul\0byte", 8), "nul\\x00byte"},
        {"\x01\x1f\x7f", "\\x01\\x1f\\x7f"},
        {"c1 \xC2\x80 \xC2\x85 \xC2\x9B"
         "2J",
         "c1 \\u0080 \\u0085 \\u009b2J"},
        {"\xC2\xA0nbsp", "\xC2\xA0nbsp"},  // U+00A0 is no control character
        {"latin1 L\xE9"
         "ame",
         "latin1 L\\xe9ame"},  // a lead byte without its continuation
        {"\x9b"
         "2J",
         "\\x9b2J"},                                   // a stray continuation byte (C1 CSI in Latin-1)
        {"\xC0\xAF", "\\xc0\\xaf"},                    // an overlong '/'
        {"\xE0\x80\xAF", "\\xe0\\x80\\xaf"},           // an overlong three-byte form
        {"\xED\xA0\x80", "\\xed\\xa0\\x80"},           // a surrogate
        {"\xF4\x90\x80\x80", "\\xf4\\x90\\x80\\x80"},  // past U+10FFFF
        {"\xF5\xFE\xFF", "\\xf5\\xfe\\xff"},
        {"cut \xE2\x82", "cut \\xe2\\x82"},  // a sequence that ends early
        {"\xE2\x82"
         "A",
         "\\xe2\\x82A"},  // the byte after a broken sequence is read anew
    };
    for (const Case& c : cases) EXPECT_EQ(visible_text(c.text), c.visible) << c.visible;
}

}  // namespace
}  // namespace zarn::test
