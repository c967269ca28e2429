// The text screen's own rules, read back from the cells: positions clamped
// to the screen, wrapping after column 80, scrolling only from row 25, line
// feed and carriage return, clearing in the current colours, and console
// output that keeps the colours already in the cells.
#include "screen/cell_screen.h"

#include <gtest/gtest.h>

#include <string>

namespace zarn::test {
namespace {

std::string row_of(char c) { return std::string(SCREEN_COLUMNS, c); }

TEST(CellScreen, VideoModeClearsToGreyOnBlack) {
    CellScreen s;
    s.set_text_color(15);
    s.set_background_color(1);
    s.put_text("junk");
    EXPECT_EQ(s.set_video_mode(3), 25);
    EXPECT_EQ(s.get_text_position(), (TextPosition{1, 1}));
    for (int r = 1; r <= SCREEN_ROWS; ++r) {
        for (int c = 1; c <= SCREEN_COLUMNS; ++c) ASSERT_EQ(s.cell(r, c), (Cell{' ', 7, 0}));
    }
    EXPECT_EQ(s.set_video_mode(19), 0);
}

TEST(CellScreen, PositionsAreClampedToTheScreen) {
    struct Case {
        int16_t row, column;
        TextPosition expected;
    };
    const Case cases[] = {
        {1, 1, {1, 1}},     {25, 80, {25, 80}},  {0, 0, {1, 1}},           {-5, 40, {1, 40}},
        {26, 81, {25, 80}}, {12, 200, {12, 80}}, {30000, -30000, {25, 1}},
    };
    CellScreen s;
    for (const auto& c : cases) {
        s.set_text_position(c.row, c.column);
        EXPECT_EQ(s.get_text_position(), c.expected) << c.row << "," << c.column;
    }
}

TEST(CellScreen, PutTextWrapsAndScrollsOnlyFromTheLastRow) {
    CellScreen s;
    s.set_video_mode(3);
    for (int r = 1; r <= SCREEN_ROWS; ++r) {
        s.set_text_position(static_cast<int16_t>(r), 1);
        // All of the last row but its last cell: a full row there would wrap.
        s.put_text(row_of(static_cast<char>('a' + r - 1)).substr(0, r < SCREEN_ROWS ? 80 : 79));
    }
    EXPECT_EQ(s.row_text(1), row_of('a'));
    // 80 characters from (24, 1) end at (25, 1) without scrolling...
    s.set_text_position(24, 1);
    s.put_text(row_of('Y'));
    EXPECT_EQ(s.get_text_position(), (TextPosition{25, 1}));
    EXPECT_EQ(s.row_text(1), row_of('a'));
    EXPECT_EQ(s.row_text(24), row_of('Y'));
    // ...and a wrap from row 25 scrolls once, the new row blank.
    s.set_text_color(14);
    s.set_background_color(2);
    s.set_text_position(25, 79);
    s.put_text("12Z");
    EXPECT_EQ(s.get_text_position(), (TextPosition{25, 2}));
    EXPECT_EQ(s.row_text(1), row_of('b'));
    EXPECT_EQ(s.row_text(23), row_of('Y'));
    EXPECT_EQ(s.row_text(24), row_of('y').substr(0, 78) + "12");
    EXPECT_EQ(s.row_text(25), "Z" + std::string(79, ' '));
    EXPECT_EQ(s.cell(25, 1), (Cell{'Z', 14, 2}));
    EXPECT_EQ(s.cell(25, 2), (Cell{' ', 14, 2}));
}

TEST(CellScreen, LineFeedAndCarriageReturn) {
    CellScreen s;
    s.set_video_mode(3);
    s.set_text_position(3, 10);
    s.put_text("ab\ncd\rX");
    EXPECT_EQ(s.row_text(3).substr(9, 2), "ab");
    EXPECT_EQ(s.row_text(4).substr(0, 2), "Xd");
    EXPECT_EQ(s.get_text_position(), (TextPosition{4, 2}));
    // A line feed on row 25 scrolls.
    s.set_text_position(25, 5);
    s.put_text("e\n");
    EXPECT_EQ(s.row_text(24).substr(4, 1), "e");
    EXPECT_EQ(s.get_text_position(), (TextPosition{25, 1}));
}

TEST(CellScreen, EveryOtherByteIsAGlyphInTheCurrentColours) {
    CellScreen s;
    s.set_video_mode(3);
    s.set_text_color(15);
    s.set_background_color(1);
    s.set_text_position(5, 1);
    s.put_text(std::string("\x01\x1b\xb0\xdb\x7f", 5));
    const uint8_t expected[] = {0x01, 0x1b, 0xb0, 0xdb, 0x7f};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(s.cell(5, i + 1), (Cell{expected[i], 15, 1}));
    EXPECT_EQ(s.get_text_position(), (TextPosition{5, 6}));
}

TEST(CellScreen, ClearScreenUsesTheCurrentColours) {
    CellScreen s;
    s.set_video_mode(3);
    s.put_text("text");
    s.set_text_color(15);
    s.set_background_color(1);
    s.set_text_position(12, 40);
    s.clear_screen(0);
    EXPECT_EQ(s.get_text_position(), (TextPosition{1, 1}));
    EXPECT_EQ(s.cell(1, 1), (Cell{' ', 15, 1}));
    EXPECT_EQ(s.cell(25, 80), (Cell{' ', 15, 1}));
}

TEST(CellScreen, CursorVisibility) {
    CellScreen s;
    s.show_cursor(0);
    EXPECT_FALSE(s.cursor_visible());
    s.show_cursor(1);
    EXPECT_TRUE(s.cursor_visible());
}

TEST(CellScreen, ConsoleOutputKeepsTheCellColoursAndScrolls) {
    CellScreen s;
    s.set_video_mode(3);
    s.set_text_color(15);
    s.set_background_color(1);
    s.clear_screen(0);    // white on blue everywhere, cursor at (1, 1)
    s.set_text_color(4);  // the text colour does not apply to console output
    s.console_write("ab\ncd");
    EXPECT_EQ(s.cell(1, 1), (Cell{'a', 15, 1}));
    EXPECT_EQ(s.cell(2, 2), (Cell{'d', 15, 1}));
    EXPECT_EQ(s.get_text_position(), (TextPosition{2, 3}));

    s.console_write("\b\bX\a");
    EXPECT_EQ(s.row_text(2).substr(0, 2), "Xd");
    EXPECT_EQ(s.get_text_position(), (TextPosition{2, 2}));

    s.set_text_position(25, 1);
    s.console_write("last\n");
    EXPECT_EQ(s.row_text(24).substr(0, 4), "last");
    EXPECT_EQ(s.row_text(25), std::string(80, ' '));
    EXPECT_EQ(s.cell(25, 1), (Cell{' ', 15, 1}));
    EXPECT_EQ(s.row_text(1).substr(0, 2), "Xd");

    s.set_text_position(25, 80);
    s.console_write("!?");
    EXPECT_EQ(s.row_text(24)[79], '!');
    EXPECT_EQ(s.row_text(25)[0], '?');
}

}  // namespace
}  // namespace zarn::test
