// Code page 437 as Unicode: the glyph every byte shows on a PC text screen,
// control range and DEL included (0x01 is a smiling face, 0x7F a house).
#pragma once

#include <cstdint>
#include <string>

namespace zarn::host {

// The Unicode code point of the glyph of a code page 437 byte. Byte 0 is a
// blank cell and maps to the space.
char32_t cp437_to_unicode(uint8_t byte);

// Appends the UTF-8 form of the glyph of a code page 437 byte.
void append_cp437_utf8(uint8_t byte, std::string& out);

// The byte sent for a cell when the terminal takes code page 437 bytes as
// they are: the byte itself, except where a terminal would take it as a
// control (0x00-0x1F, 0x7F and the C1 range 0x80-0x9F), which goes out as
// '?' (the blank byte 0 as a space).
uint8_t cp437_raw_byte(uint8_t byte);

}  // namespace zarn::host
