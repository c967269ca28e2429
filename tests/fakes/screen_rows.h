// Helpers for tests that compare whole rows of a CellScreen: expected rows
// are built by laying texts over a filled row, and a row's colours are read
// as one hexadecimal digit per cell.
#pragma once

#include <string>
#include <string_view>

#include "screen/cell_screen.h"

namespace zarn::test {

// `count` copies of `c`.
inline std::string run(char c, int count) { return std::string(static_cast<std::size_t>(count), c); }

// `row` with `text` written over it from 1-based `column`.
inline std::string lay(std::string row, int column, std::string_view text) {
    row.replace(static_cast<std::size_t>(column - 1), text.size(), text);
    return row;
}

// Text colour of every cell of a row, one hex digit each ("F" white, "0" black).
inline std::string text_colors(const CellScreen& screen, int row) {
    std::string out;
    for (int column = 1; column <= SCREEN_COLUMNS; ++column) {
        out += "0123456789ABCDEF"[screen.cell(row, column).fg & 15];
    }
    return out;
}

// Background colour of every cell of a row, one digit each.
inline std::string background_colors(const CellScreen& screen, int row) {
    std::string out;
    for (int column = 1; column <= SCREEN_COLUMNS; ++column) {
        out += "01234567"[screen.cell(row, column).bg & 7];
    }
    return out;
}

}  // namespace zarn::test
