// Turns an 80x25 cell screen into the bytes that make a terminal show it,
// sending only what changed since the last time: positioned glyphs, colour
// changes, the cursor's place and whether it is shown.
#pragma once

#include <array>
#include <string>

#include "platform/terminal/terminal_style.h"
#include "screen/cell_screen.h"

namespace zarn::host {

class TerminalRenderer {
public:
    explicit TerminalRenderer(TerminalStyle style) : style_(style) {}

    // Forgets what the terminal shows (it was just cleared, or never drawn):
    // the next render sends every cell, the colours and the cursor state.
    void invalidate();

    // Appends to `out` what brings the terminal from what it was last sent to
    // `screen`, and remembers `screen` as shown. Nothing when nothing changed.
    void render(const CellScreen& screen, std::string& out);

    // Something else moved the terminal's cursor and set its colours (a line
    // below the screen was written): the next render sets both again.
    void forget_cursor_and_colors();

private:
    void move_to(int row, int column, std::string& out);
    void set_colors(uint8_t fg, uint8_t bg, std::string& out);
    void put_glyph(uint8_t ch, std::string& out);
    void leave_line_drawing(std::string& out);

    TerminalStyle style_;
    std::array<Cell, SCREEN_ROWS * SCREEN_COLUMNS> shown_{};
    bool everything_unknown_ = true;
    // Where the terminal's cursor is; row 0 when not known (after a glyph in
    // column 80 the terminal waits to wrap, and terminals differ there).
    int row_ = 0;
    int column_ = 0;
    int fg_ = -1;  // colours last set; -1 not known
    int bg_ = -1;
    int cursor_shown_ = -1;  // 0 hidden, 1 shown, -1 not known
    // Within a render, whether the terminal is in its line-drawing set; every
    // render ends outside it, so nothing written later comes out as lines.
    bool in_line_drawing_ = false;
    bool line_drawing_enabled_ = false;  // its "enable" sequence sent since the last invalidate
};

// The SGR sequence that sets text colour `fg` (0-15) on background `bg`
// (0-7): 16 ANSI colours, or the VGA palette as 24-bit colours. `reset`
// clears every other attribute first.
std::string color_sequence(uint8_t fg, uint8_t bg, bool true_color, bool reset);

// The same for a terminal of 8 colours: every other attribute cleared, then
// bold for a bright text colour (8-15) and the base colour (bright white is
// bold white). The reset comes first always, so that no bold stays on.
std::string eight_color_sequence(uint8_t fg, uint8_t bg);

}  // namespace zarn::host
