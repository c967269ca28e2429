/*
 * Draws boxes over the backdrop and compares whole 80-cell rows, so a stray cell beside a box
 * fails just as a wrong one inside it does. Expected rows are made by laying text over a shaded
 * row, and expected colours by laying digits over a white one. Later drawing replaces earlier
 * cells on the same screen, which the overlap and intro text tests depend on.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "screen/cell_screen.h"
#include "screen/screen_kit.h"
#include "screen/screen_texts.h"
#include "tests/fakes/screen_rows.h"

namespace zarn::test {
namespace {

// What an untouched backdrop row from 2 to 23 reads as; the digit F stands for text colour 15.
const std::string SHADE = run('\xB0', 80);
const std::string WHITE = run('F', 80);

// Each call gives a new screen, so nothing drawn for one case can show in the next.
CellScreen backdrop_screen() {
    CellScreen screen;
    screen.set_video_mode(3);
    draw_backdrop(screen);
    return screen;
}

// Expected characters and text colours of rows first_row, first_row + 1, ...
struct BoxCase {
    const char* name;
    int16_t left, top, right, bottom;
    int first_row;
    std::vector<std::string> rows;
    std::vector<std::string> colors;
};

TEST(DrawBox, FrameInteriorAndShadowOverShading) {
    // With left 5 and right 75 the frame shows at positions left - 1 = 4 and right = 75, with
    // right - left = 70 blanks between them. The shadow cell follows at right + 1 = 76.
    const std::string big_inner = lay(SHADE, 4, "\xB3" + run(' ', 70) + "\xB3\xDB");
    // The shadow is a solid glyph in text colour 0, so the text colour changes there while the
    // background stays 1.
    const std::string big_inner_fg = lay(WHITE, 76, "0");
    const std::string pair_inner = lay(SHADE, 29, "\xB3\xB3\xDB");
    const std::vector<BoxCase> cases = {
        {"opening box (5, 9, 75, 16)",
         5,
         9,
         75,
         16,
         8,
         {SHADE, lay(SHADE, 4, "\xDA" + run('\xC4', 70) + "\xBF"), big_inner, big_inner, big_inner, big_inner,
          big_inner, big_inner, lay(SHADE, 4, "\xC0" + run('\xC4', 70) + "\xD9\xDB"), lay(SHADE, 5, run('\xDB', 72)),
          SHADE},
         {WHITE, WHITE, big_inner_fg, big_inner_fg, big_inner_fg, big_inner_fg, big_inner_fg, big_inner_fg,
          big_inner_fg, lay(WHITE, 5, run('0', 72)), WHITE}},
        // The bottom corners are drawn last, so they are what shows.
        {"degenerate box (40, 12, 40, 12)",
         40,
         12,
         40,
         12,
         11,
         {SHADE, lay(SHADE, 39, "\xC0\xD9\xDB"), lay(SHADE, 40, "\xDB\xDB"), SHADE},
         {WHITE, lay(WHITE, 41, "0"), lay(WHITE, 40, "00"), WHITE}},
        // No interior columns: the two vertical lines stand side by side.
        {"left = right (30, 5, 30, 8)",
         30,
         5,
         30,
         8,
         4,
         {SHADE, lay(SHADE, 29, "\xDA\xBF"), pair_inner, pair_inner, lay(SHADE, 29, "\xC0\xD9\xDB"),
          lay(SHADE, 30, "\xDB\xDB"), SHADE},
         {WHITE, WHITE, lay(WHITE, 31, "0"), lay(WHITE, 31, "0"), lay(WHITE, 31, "0"), lay(WHITE, 30, "00"), WHITE}},
    };
    // The first and last rows of a case lie just above the box and just below its shadow, which
    // catches drawing that reaches too far.
    for (const BoxCase& c : cases) {
        SCOPED_TRACE(c.name);
        CellScreen screen = backdrop_screen();
        draw_box(screen, c.left, c.top, c.right, c.bottom);
        // The loop indexes both lists by the size of rows, so a shorter colour list would be read
        // past its end.
        ASSERT_EQ(c.rows.size(), c.colors.size());
        for (std::size_t i = 0; i < c.rows.size(); ++i) {
            const int row = c.first_row + static_cast<int>(i);
            EXPECT_EQ(screen.row_text(row), c.rows[i]) << "row " << row;
            EXPECT_EQ(text_colors(screen, row), c.colors[i]) << "row " << row;
            EXPECT_EQ(background_colors(screen, row), run('1', 80)) << "row " << row;
        }
        EXPECT_EQ(screen.text_color(), 15);
        EXPECT_EQ(screen.background_color(), 1);
    }
}

TEST(DrawBox, ShadowReplacesAnEarlierBox) {
    CellScreen screen = backdrop_screen();
    draw_box(screen, 21, 16, 61, 22);  // the path box
    draw_box(screen, 19, 13, 62, 18);  // the confirmation box over it

    // Row 19 held the path box's frame, interior and shadow (columns 20 to
    // 62); the second box's shadow row covers columns 19 to 63 with solid
    // black cells.
    EXPECT_EQ(screen.row_text(19), lay(SHADE, 19, run('\xDB', 45)));
    // The shadow row is right - left + 2 = 62 - 19 + 2 = 45 cells wide. It starts one cell in from
    // the left frame at 18 and ends under the shadow column at 63.
    EXPECT_EQ(text_colors(screen, 19), lay(WHITE, 19, run('0', 45)));
    // The shadow column 63 on rows 14 to 18, beside the second box.
    EXPECT_EQ(screen.row_text(17), lay(SHADE, 18, "\xB3" + run(' ', 43) + "\xB3\xDB"));
    // The path box's own shadow at 62 is gone on this row: the second box's right frame took that
    // cell, leaving one black cell at 63.
    EXPECT_EQ(text_colors(screen, 17), lay(WHITE, 63, "0"));
    EXPECT_EQ(screen.row_text(18), lay(SHADE, 18, "\xC0" + run('\xC4', 43) + "\xD9\xDB"));
    // Below the second shadow the path box shows as before.
    EXPECT_EQ(screen.row_text(20), lay(SHADE, 20, "\xB3" + run(' ', 40) + "\xB3\xDB"));
    // The path box has its right frame at 61, so its shadow is seen again at 62.
    EXPECT_EQ(text_colors(screen, 20), lay(WHITE, 62, "0"));
    for (int row = 13; row <= 20; ++row) {
        EXPECT_EQ(background_colors(screen, row), run('1', 80)) << "row " << row;
    }
}

TEST(DrawBox, IntroTextOverBottomBorderKeepsFrameOnBothSides) {
    CellScreen screen = backdrop_screen();
    draw_box(screen, 5, 9, 75, 16);
    // The text must come after the box: its last line lands on row 16, the bottom border, and
    // drawing the box later would overwrite it.
    print_line_table(screen, intro_text, 11, 6);

    const std::string inner = lay(SHADE, 4, "\xB3" + run(' ', 70) + "\xB3\xDB");
    EXPECT_EQ(screen.row_text(10), inner);
    EXPECT_EQ(screen.row_text(11), lay(inner, 6, "Thank you for purchasing Zarn.  Zarn will now be installed to your"));
    EXPECT_EQ(screen.row_text(12), lay(inner, 6, "hard drive.  You will be prompted to pick the directory which Zarn"));
    EXPECT_EQ(screen.row_text(13),
              lay(inner, 6, "will be copied to.  After the installation is complete, you can then"));
    EXPECT_EQ(screen.row_text(14), lay(inner, 6, "set your sound card before game play."));
    // The table goes on to row 16, so its entry for this row has to be blanks; an empty one would
    // end the printing.
    EXPECT_EQ(screen.row_text(15), inner);
    // The last line replaces the frame in columns 6 to 46; columns 4-5 and
    // 47-75 still show it.
    EXPECT_EQ(screen.row_text(16), lay(SHADE, 4,
                                       "\xC0\xC4"
                                       "Press any key to continue or ESC to quit." +
                                           run('\xC4', 28) + "\xD9\xDB"));
    EXPECT_EQ(screen.row_text(17), lay(SHADE, 5, run('\xDB', 72)));
    for (int row = 11; row <= 16; ++row) {
        EXPECT_EQ(text_colors(screen, row), lay(WHITE, 76, "0")) << "row " << row;
        EXPECT_EQ(background_colors(screen, row), run('1', 80)) << "row " << row;
    }
}

}  // namespace
}  // namespace zarn::test
