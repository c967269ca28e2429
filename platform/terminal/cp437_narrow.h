// Code page 437 on a terminal without UTF-8: each glyph as the nearest
// character of the VT100 line-drawing set, or of ASCII.
#pragma once

#include <cstdint>

namespace zarn::host {

struct NarrowGlyph {
    // The VT100 line-drawing character nearest the glyph ('q' for both the
    // single and the double horizontal line, 'l' for every upper left
    // corner, 'a' the checkerboard for the shades, '0' the block); 0 when
    // none is near.
    char line_drawing;
    // The ASCII character for a terminal without that set (or without that
    // character in it): '-', '|' and '+' for boxes, letters without their
    // accents, '?' where nothing is near. Printable ASCII is itself, the
    // blank byte 0 a space.
    char ascii;
};

NarrowGlyph narrow_glyph(uint8_t byte);

}  // namespace zarn::host
