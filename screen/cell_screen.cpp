/*
 * Keeps a text screen as an array of cells plus a cursor and a current colour pair, which the
 * writing calls share. Both writers store a byte at the cursor and then advance it, going through
 * next_row at the right edge, which scrolls on the last row. The cursor stays within rows 1 to 25
 * and columns 1 to 80 after each call, so the writers index the array without checking.
 */
#include "screen/cell_screen.h"

#include <algorithm>

namespace zarn {

CellScreen::CellScreen() = default;

int16_t CellScreen::set_video_mode(int16_t mode) {
    if (mode != TEXT_MODE_80X25) return 0;
    // The colours must be set before the clear, which fills the cells with them. Any other mode
    // has already returned 0 with the screen untouched.
    fg_ = 7;
    bg_ = 0;
    clear_screen(0);
    return SCREEN_ROWS;
}

void CellScreen::show_cursor(int16_t on) { cursor_visible_ = on != 0; }

void CellScreen::set_text_position(int16_t row, int16_t column) {
    row_ = std::clamp<int>(row, 1, SCREEN_ROWS);
    column_ = std::clamp<int>(column, 1, SCREEN_COLUMNS);
}

TextPosition CellScreen::get_text_position() const {
    return {static_cast<int16_t>(row_), static_cast<int16_t>(column_)};
}

void CellScreen::scroll_up(Cell blank) {
    // Source and destination overlap; a forward copy is right because the destination starts
    // first.
    std::copy(cells_.begin() + SCREEN_COLUMNS, cells_.end(), cells_.begin());
    std::fill(cells_.end() - SCREEN_COLUMNS, cells_.end(), blank);
}

// Column 1 of the next row; from row 25 the screen scrolls instead.
void CellScreen::next_row(Cell blank) {
    column_ = 1;
    if (row_ < SCREEN_ROWS) {
        ++row_;
    } else {
        scroll_up(blank);
    }
}

void CellScreen::put_text(std::string_view text) {
    const Cell blank{' ', fg_, bg_};
    for (char c : text) {
        const auto byte = static_cast<uint8_t>(c);
        if (byte == '\n') {
            next_row(blank);
        } else if (byte == '\r') {
            column_ = 1;
        } else {
            cells_[cell_index(row_, column_)] = Cell{byte, fg_, bg_};
            // The wrap happens as soon as column 80 is written, so a character at (25, 80) scrolls
            // at once.
            if (column_ < SCREEN_COLUMNS) {
                ++column_;
            } else {
                next_row(blank);
            }
        }
    }
}

void CellScreen::console_write(std::string_view text) {
    for (char c : text) {
        const auto byte = static_cast<uint8_t>(c);
        // Looked up again for each byte, since the cursor moves, and before any scroll shifts the
        // cells.
        const Cell here = cells_[cell_index(row_, column_)];
        const Cell blank{' ', here.fg, here.bg};
        switch (byte) {
            case '\n': next_row(blank); break;
            case '\r': column_ = 1; break;
            case '\b':
                if (column_ > 1) --column_;
                break;
            case '\a': break;
            default: {
                cells_[cell_index(row_, column_)].ch = byte;
                if (column_ < SCREEN_COLUMNS) {
                    ++column_;
                } else {
                    next_row(blank);
                }
            }
        }
    }
}

void CellScreen::set_text_color(int16_t color) { fg_ = static_cast<uint8_t>(color & 15); }

// Keeps the low three bits: 9 becomes 1.
void CellScreen::set_background_color(int32_t color) { bg_ = static_cast<uint8_t>(color & 7); }

void CellScreen::clear_screen(int16_t /*area*/) {
    cells_.fill(Cell{' ', fg_, bg_});
    row_ = 1;
    column_ = 1;
}

std::string CellScreen::row_text(int row) const {
    std::string text(SCREEN_COLUMNS, ' ');
    // The row is not clamped here; it must be 1 to 25.
    const std::size_t start = cell_index(row, 1);
    for (std::size_t i = 0; i < text.size(); ++i) text[i] = static_cast<char>(cells_[start + i].ch);
    return text;
}

}  // namespace zarn
