// The 80x25 colour text screen the installer draws on.
//
// Positions are (row, column), both counted from 1; (1, 1) is the top-left
// cell and (25, 80) the bottom-right one. Colours are the 16 text-palette
// numbers (0 black, 1 blue, ... 7 light grey, ... 15 white); backgrounds use
// 0 to 7. Characters are code page 437 bytes.
#pragma once

#include <cstdint>
#include <string_view>

namespace zarn {

inline constexpr int SCREEN_ROWS = 25;
inline constexpr int SCREEN_COLUMNS = 80;
// The video mode of that screen (the PC's mode 3: 80x25 colour text).
inline constexpr int16_t TEXT_MODE_80X25 = 3;

struct TextPosition {
    int16_t row;
    int16_t column;
    friend bool operator==(const TextPosition&, const TextPosition&) = default;
};

class TextScreen {
public:
    virtual ~TextScreen() = default;

    // TEXT_MODE_80X25 gives the 80x25 colour text screen, cleared, text
    // colour 7 on background 0, position (1, 1). Returns the number of rows,
    // 0 on failure.
    virtual int16_t set_video_mode(int16_t mode) = 0;
    // 0 hides the cursor, anything else shows it.
    virtual void show_cursor(int16_t on) = 0;
    // Moves the text position (and the visible cursor); values off the screen
    // are clamped to its edge.
    virtual void set_text_position(int16_t row, int16_t column) = 0;
    virtual TextPosition get_text_position() const = 0;
    // Writes each byte at the text position in the current colours and moves
    // on one column; after column 80 it goes on at column 1 of the next row,
    // scrolling up one row only when that happens on row 25. "\n" moves to
    // column 1 of the next row, "\r" to column 1 of the same row.
    virtual void put_text(std::string_view text) = 0;
    virtual void set_text_color(int16_t color) = 0;
    virtual void set_background_color(int32_t color) = 0;
    // Area 0: every cell blank in the current colours, position (1, 1).
    virtual void clear_screen(int16_t area) = 0;
};

}  // namespace zarn
