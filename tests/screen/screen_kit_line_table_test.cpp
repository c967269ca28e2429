/*
 * Fills three rows with a marker, prints a four-entry table over them, and checks that the empty
 * third entry ends the printing and that cells outside the text keep their marker and colour.
 */
#include <gtest/gtest.h>

#include <array>
#include <string_view>

#include "screen/cell_screen.h"
#include "screen/screen_kit.h"
#include "tests/fakes/screen_rows.h"

namespace zarn::test {
namespace {

TEST(PrintLineTable, StopsAtEmptyEntryAndLeavesRestOfRows) {
    CellScreen screen;
    screen.set_video_mode(3);
    screen.set_text_position(3, 1);
    screen.put_text(run('#', 240));  // rows 3 to 5
    screen.set_text_color(12);

    constexpr std::array<std::string_view, 4> table = {"ONE", "TWO", "", "THREE"};
    print_line_table(screen, table, 3, 10);

    EXPECT_EQ(screen.row_text(3), lay(run('#', 80), 10, "ONE"));
    EXPECT_EQ(screen.row_text(4), lay(run('#', 80), 10, "TWO"));
    EXPECT_EQ(screen.row_text(5), run('#', 80));
    // The line after the empty entry is never written.
    EXPECT_EQ(screen.row_text(6), run(' ', 80));
    // Colour 12, the digit C, was set after the filling, so just the three letters of ONE carry
    // it.
    EXPECT_EQ(text_colors(screen, 3), lay(run('7', 80), 10, "CCC"));
    EXPECT_EQ(text_colors(screen, 5), run('7', 80));
}

}  // namespace
}  // namespace zarn::test
