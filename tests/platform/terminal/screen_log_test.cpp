#include "platform/terminal/screen_log.h"

#include <gtest/gtest.h>

#include <string>

#include "screen/cell_screen.h"

namespace zarn::test {
namespace {

// Every row whole, trailing spaces kept, glyphs as UTF-8 (colours are not
// part of the text), then an empty line.
TEST(ScreenLog, TwentyFiveRowsOfEightyGlyphsThenAnEmptyLine) {
    CellScreen screen;
    screen.set_video_mode(3);
    screen.set_text_position(1, 1);
    screen.put_text("\xC9\xCD\xBB A");
    screen.set_text_position(25, 77);
    screen.set_text_color(15);
    screen.put_text("\xB0\xDB\x01");
    const std::string blank(80, ' ');
    std::string expected = "\u2554\u2550\u2557 A" + std::string(75, ' ') + "\n";
    for (int row = 2; row <= 24; ++row) expected += blank + "\n";
    expected += std::string(76, ' ') + "\u2591\u2588\u263A \n\n";
    EXPECT_EQ(host::screen_log_entry(screen), expected);
}

}  // namespace
}  // namespace zarn::test
