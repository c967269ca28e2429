/*
 * Draws the backdrop on a screen whose bottom line is already filled, then reads back the
 * characters, text colours and background colours row by row. Row 25 is saved before the call and
 * compared after it, which shows that the drawing ends at row 24. The last checks cover the
 * colours left current for whatever is drawn next.
 */
#include <gtest/gtest.h>

#include "screen/cell_screen.h"
#include "screen/screen_kit.h"
#include "screen/screen_texts.h"
#include "tests/fakes/screen_rows.h"

namespace zarn::test {
namespace {

TEST(Backdrop, BannerShadingAndColours) {
    CellScreen screen;
    screen.set_video_mode(3);
    // Row 25 holds something of its own; the backdrop must leave it alone.
    // (79 cells: writing the 80th would scroll the screen.)
    screen.set_text_color(14);
    // Colours 14 and 2 differ from the 15 and 1 expected afterwards, so leftover settings cannot
    // pass for the backdrop's own.
    screen.set_background_color(2);
    screen.set_text_position(25, 1);
    screen.put_text(run('x', 79));
    const std::string row25 = screen.row_text(25);
    const std::string row25_fg = text_colors(screen, 25);
    const std::string row25_bg = background_colors(screen, 25);

    draw_backdrop(screen);

    const std::string banner =
        run('\xB2', 4) + "Zarn: Errand to Tallowmarsh" + run('\xB2', 5) + std::string(credit_notice) + run('\xB2', 4);
    // The parts add up as 4 + 27 + 5 + 40 + 4; a credit notice of another length stops the test
    // here.
    ASSERT_EQ(banner.size(), 80u);
    EXPECT_EQ(screen.row_text(1), banner);
    EXPECT_EQ(screen.row_text(1).substr(4, 27), "Zarn: Errand to Tallowmarsh");
    EXPECT_EQ(screen.row_text(1).substr(36, 40), credit_notice);
    for (int row = 2; row <= 23; ++row) {
        EXPECT_EQ(screen.row_text(row), run('\xB0', 80)) << "row " << row;
    }
    EXPECT_EQ(screen.row_text(24), run('\xB2', 80));
    for (int row = 1; row <= 24; ++row) {
        EXPECT_EQ(text_colors(screen, row), run('F', 80)) << "row " << row;
        EXPECT_EQ(background_colors(screen, row), run('1', 80)) << "row " << row;
    }

    EXPECT_EQ(screen.row_text(25), row25);
    EXPECT_EQ(text_colors(screen, 25), row25_fg);
    EXPECT_EQ(background_colors(screen, 25), row25_bg);

    EXPECT_EQ(screen.text_color(), 15);
    EXPECT_EQ(screen.background_color(), 1);
}

}  // namespace
}  // namespace zarn::test
