// A text screen held as 80x25 cells in memory. It implements every rule of
// TextScreen exactly (clamping, wrapping, scrolling) and lets the cells be
// read back. The terminal back end draws from it; tests read it directly.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/to_index.h"
#include "screen/text_screen.h"

namespace zarn {

struct Cell {
    uint8_t ch = ' ';  // code page 437
    uint8_t fg = 7;    // text colour 0-15
    uint8_t bg = 0;    // background colour 0-7
    friend bool operator==(const Cell&, const Cell&) = default;
};

// Where the cell at a 1-based (row, column) position on the screen stands
// in an array of the screen's cells, row by row.
constexpr std::size_t cell_index(int row, int column) { return to_index((row - 1) * SCREEN_COLUMNS + (column - 1)); }

class CellScreen : public TextScreen {
public:
    CellScreen();

    int16_t set_video_mode(int16_t mode) override;
    void show_cursor(int16_t on) override;
    void set_text_position(int16_t row, int16_t column) override;
    TextPosition get_text_position() const override;
    void put_text(std::string_view text) override;
    void set_text_color(int16_t color) override;
    void set_background_color(int32_t color) override;
    void clear_screen(int16_t area) override;

    // Console (teletype) output from the cursor: each glyph keeps the colours
    // its cell already has; "\n" moves to column 1 of the next row, "\r" to
    // column 1, backspace one column left (not past column 1), BEL is
    // dropped. Wrapping past column 80 or a line feed on row 25 scrolls the
    // screen up one row; the new bottom row is blank in the colours of the
    // cell the cursor stood on.
    void console_write(std::string_view text);

    // Cell at a 1-based (row, column) position on the screen.
    const Cell& cell(int row, int column) const { return cells_[cell_index(row, column)]; }
    // The characters of one row (1-based), 80 bytes.
    std::string row_text(int row) const;
    bool cursor_visible() const { return cursor_visible_; }
    uint8_t text_color() const { return fg_; }
    uint8_t background_color() const { return bg_; }

private:
    void scroll_up(Cell blank);
    void next_row(Cell blank);

    std::array<Cell, SCREEN_ROWS * SCREEN_COLUMNS> cells_{};
    int row_ = 1;
    int column_ = 1;
    uint8_t fg_ = 7;
    uint8_t bg_ = 0;
    bool cursor_visible_ = true;
};

}  // namespace zarn
