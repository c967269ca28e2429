/*
 * Walks the screen's cells row by row, counting from 1, and converts each character from code page
 * 437.
 */
#include "platform/terminal/screen_log.h"

#include "platform/terminal/cp437_unicode.h"

namespace zarn::host {

std::string screen_log_entry(const CellScreen& screen) {
    std::string out;
    // Room for three UTF-8 bytes per glyph: (80 * 3 + 1) * 25 + 1 = 6026.
    out.reserve((SCREEN_COLUMNS * 3 + 1) * SCREEN_ROWS + 1);
    for (int row = 1; row <= SCREEN_ROWS; ++row) {
        for (int column = 1; column <= SCREEN_COLUMNS; ++column) append_cp437_utf8(screen.cell(row, column).ch, out);
        out += '\n';
    }
    out += '\n';
    return out;
}

}  // namespace zarn::host
