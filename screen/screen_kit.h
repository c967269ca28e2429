// The installer's drawing operations: the shaded backdrop with its banner, a
// framed box with a drop shadow, and a table of lines. They draw only through
// TextScreen, at 1-based (row, column) positions.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "screen/text_screen.h"

namespace zarn {

// Code page 437 characters of the frame, the shadow and the shading.
inline constexpr char FRAME_HORIZONTAL = '\xC4';
inline constexpr char FRAME_VERTICAL = '\xB3';
inline constexpr char FRAME_TOP_LEFT = '\xDA';
inline constexpr char FRAME_TOP_RIGHT = '\xBF';
inline constexpr char FRAME_BOTTOM_LEFT = '\xC0';
inline constexpr char FRAME_BOTTOM_RIGHT = '\xD9';
inline constexpr char SHADOW_BLOCK = '\xDB';
inline constexpr char LIGHT_SHADE = '\xB0';
inline constexpr char DARK_SHADE = '\xB2';

inline constexpr int16_t SCREEN_TEXT_COLOR = 15;  // white
inline constexpr int16_t SCREEN_BACKGROUND = 1;   // blue
inline constexpr int16_t SHADOW_COLOR = 0;        // black

// Background 1 and text colour 15; the banner on row 1, 0xB0 shading on rows
// 2 to 23, 0xB2 on row 24. Row 25 is left as it was. Leaves 15 on 1 current.
void draw_backdrop(TextScreen& screen);

// A single-line frame covering columns left-1 to right and rows top to
// bottom, a blank interior (columns left to right-1), and a shadow in colour 0
// in column right+1 (rows top+1 to bottom+1) and on row bottom+1 (columns left
// to right+1). The frame takes the text colour current at the call; the rest
// is drawn in 15, which is left current. The caller keeps the box and its
// shadow on the screen: 2 <= left <= right <= 79, 1 <= top <= bottom <= 24,
// and not right = 79 with bottom = 24.
void draw_box(TextScreen& screen, int16_t left, int16_t top, int16_t right, int16_t bottom);

// Writes line i of the table at (first_row + i, column) in the current
// colours, up to the table's empty entry (or its end). Nothing else on those
// rows changes.
void print_line_table(TextScreen& screen, std::span<const std::string_view> table, int16_t first_row, int16_t column);

}  // namespace zarn
