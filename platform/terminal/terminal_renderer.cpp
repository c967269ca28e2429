/*
 * Compares the wanted cells with a copy of those last sent and appends escape sequences for the
 * ones that differ. For each such cell render places the cursor, sets the colours and puts the
 * glyph; the first two steps add nothing when the tracked terminal state already matches. That
 * tracking holds only while other writes to the terminal are reported through invalidate or
 * forget_cursor_and_colors before the next render. Sending the collected bytes is left to the
 * caller.
 */
#include "platform/terminal/terminal_renderer.h"

#include "platform/terminal/cp437_narrow.h"
#include "platform/terminal/cp437_unicode.h"

namespace zarn::host {
namespace {

struct Rgb {
    uint8_t r, g, b;
};

// The VGA text palette, in text-colour order.
// clang-format off
constexpr std::array<Rgb, 16> VGA_PALETTE = {{
    {0x00, 0x00, 0x00}, {0x00, 0x00, 0xAA}, {0x00, 0xAA, 0x00}, {0x00, 0xAA, 0xAA},
    {0xAA, 0x00, 0x00}, {0xAA, 0x00, 0xAA}, {0xAA, 0x55, 0x00}, {0xAA, 0xAA, 0xAA},
    {0x55, 0x55, 0x55}, {0x55, 0x55, 0xFF}, {0x55, 0xFF, 0x55}, {0x55, 0xFF, 0xFF},
    {0xFF, 0x55, 0x55}, {0xFF, 0x55, 0xFF}, {0xFF, 0xFF, 0x55}, {0xFF, 0xFF, 0xFF},
}};
// clang-format on

// VGA orders the colours blue-green-red, ANSI red-green-blue: VGA 1 (blue)
// is ANSI 4, VGA 4 (red) is ANSI 1, VGA 6 (brown) is ANSI 3 (yellow).
constexpr std::array<int, 8> ANSI_OF_VGA = {0, 4, 2, 6, 1, 5, 3, 7};

void append_number(int n, std::string& out) { out += std::to_string(n); }

void append_rgb(int selector, Rgb c, std::string& out) {
    append_number(selector, out);
    out += ";2;";
    append_number(c.r, out);
    out += ';';
    append_number(c.g, out);
    out += ';';
    append_number(c.b, out);
}

}  // namespace

std::string color_sequence(uint8_t fg, uint8_t bg, bool true_color, bool reset) {
    // The masks keep both table lookups in range: a background of 9 becomes 1.
    fg &= 15;
    bg &= 7;
    std::string s = "\x1b[";
    if (reset) s += "0;";
    if (true_color) {
        append_rgb(38, VGA_PALETTE[fg], s);
        s += ';';
        append_rgb(48, VGA_PALETTE[bg], s);
    } else {
        // Bright colours sit in the 90s: fg 12 gives 90 + ANSI_OF_VGA[4] = 91, while fg 4 gives
        // 31.
        append_number((fg < 8 ? 30 : 90) + ANSI_OF_VGA[fg & 7], s);
        s += ';';
        append_number(40 + ANSI_OF_VGA[bg], s);
    }
    s += 'm';
    return s;
}

std::string eight_color_sequence(uint8_t fg, uint8_t bg) {
    fg &= 15;
    std::string s = "\x1b[0;";
    // Yellow on black (14, 0) comes out as 0;1;33;40: the reset, bold, 30 + 3 and 40 + 0.
    if (fg >= 8) s += "1;";
    append_number(30 + ANSI_OF_VGA[fg & 7], s);
    s += ';';
    append_number(40 + ANSI_OF_VGA[bg & 7], s);
    s += 'm';
    return s;
}

void TerminalRenderer::forget_cursor_and_colors() {
    row_ = 0;
    column_ = 0;
    fg_ = -1;
    bg_ = -1;
}

// The enable sequence for line drawing is forgotten too, so the next line glyph sends it again.
void TerminalRenderer::invalidate() {
    everything_unknown_ = true;
    forget_cursor_and_colors();
    cursor_shown_ = -1;
    line_drawing_enabled_ = false;
}

void TerminalRenderer::move_to(int row, int column, std::string& out) {
    // Cells count from 1, so a row_ of 0 matches none of them and forces a move.
    if (row == row_ && column == column_) return;
    out += "\x1b[";
    append_number(row, out);
    out += ';';
    append_number(column, out);
    out += 'H';
    row_ = row;
    column_ = column;
}

void TerminalRenderer::set_colors(uint8_t fg, uint8_t bg, std::string& out) {
    // An unknown colour of -1 equals no uint8_t, so the sequence is sent; color_sequence then also
    // gets its reset, which clears attributes left by others.
    if (fg == fg_ && bg == bg_) return;
    if (style_.eight_colors) out += eight_color_sequence(fg, bg);
    else out += color_sequence(fg, bg, style_.true_color, fg_ < 0);
    fg_ = fg;
    bg_ = bg;
}

void TerminalRenderer::put_glyph(uint8_t ch, std::string& out) {
    if (style_.utf8) {
        append_cp437_utf8(ch, out);
    } else if (!style_.narrow) {
        out += static_cast<char>(cp437_raw_byte(ch));
    } else if (const NarrowGlyph g = narrow_glyph(ch); style_.line_drawing.has(g.line_drawing)) {
        // Enable goes out before the first enter and then not again until invalidate. Enter is
        // sent only at the start of a run, so neighbouring line glyphs share one enter and one
        // leave.
        if (!line_drawing_enabled_) out += style_.line_drawing.enable;
        line_drawing_enabled_ = true;
        if (!in_line_drawing_) out += style_.line_drawing.enter;
        in_line_drawing_ = true;
        out += style_.line_drawing.chars[static_cast<unsigned char>(g.line_drawing)];
    } else {
        leave_line_drawing(out);
        out += g.ascii;
    }
}

void TerminalRenderer::leave_line_drawing(std::string& out) {
    if (in_line_drawing_) out += style_.line_drawing.leave;
    in_line_drawing_ = false;
}

void TerminalRenderer::render(const CellScreen& screen, std::string& out) {
    for (int row = 1; row <= SCREEN_ROWS; ++row) {
        for (int column = 1; column <= SCREEN_COLUMNS; ++column) {
            const Cell& now = screen.cell(row, column);
            Cell& shown = shown_[cell_index(row, column)];
            // Skipping leaves row_ and column_ where the last glyph ended, so the next changed
            // cell gets a move unless it directly follows that glyph.
            if (!everything_unknown_ && now == shown) continue;
            move_to(row, column, out);
            set_colors(now.fg, now.bg, out);
            put_glyph(now.ch, out);
            shown = now;
            if (column < SCREEN_COLUMNS) {
                column_ = column + 1;
            } else {
                row_ = 0;
                column_ = 0;
            }
        }
    }
    everything_unknown_ = false;
    leave_line_drawing(out);

    // The terminal's cursor goes to the text position even while hidden, so
    // that whatever follows the program (a shell prompt after it ends)
    // starts where the program's own output would have gone on.
    const TextPosition at = screen.get_text_position();
    move_to(at.row, at.column, out);
    if (screen.cursor_visible()) {
        // After invalidate the state is -1, which differs from both 0 and 1, so whichever state is
        // wanted gets sent once.
        if (cursor_shown_ != 1) out += "\x1b[?25h";
        cursor_shown_ = 1;
    } else {
        if (cursor_shown_ != 0) out += "\x1b[?25l";
        cursor_shown_ = 0;
    }
}

}  // namespace zarn::host
