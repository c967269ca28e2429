/*
 * Answers each glyph lookup from a 256-entry table worked out at compile time, so a call is a
 * single array read. The table is made in two passes: make_table first gives every byte a plain
 * default, then lays the hand-written exceptions in NEAREST over it. A glyph is changed by editing
 * NEAREST alone; a byte with no entry there keeps its default. Nothing is written after
 * compilation, so there is no state to set up and no order of calls to keep.
 */
#include "platform/terminal/cp437_narrow.h"

#include <array>
#include <cstddef>

namespace zarn::host {
namespace {

// One exception to the defaults; both characters are stated because an entry replaces the whole
// glyph. They are chosen separately: 0xC4 and 0xCD share 'q' for line drawing, yet in ASCII the
// first is '-' and the second '='.
struct Entry {
    uint8_t byte;
    char line_drawing;
    char ascii;
};

// Every byte outside printable ASCII that has something nearer than '?'.
// clang-format off
constexpr Entry NEAREST[] = {
    // Control range: suits, bullets, arrows and triangles.
    {0x00, 0, ' '}, {0x04, '`', '*'}, {0x07, '~', '*'}, {0x09, 0, 'o'}, {0x0F, 0, '*'},
    {0x10, '+', '>'}, {0x11, ',', '<'}, {0x12, 0, '|'}, {0x13, 0, '!'}, {0x16, 0, '-'}, {0x17, 0, '|'},
    {0x18, '-', '^'}, {0x19, '.', 'v'}, {0x1A, '+', '>'}, {0x1B, ',', '<'}, {0x1D, 0, '-'},
    {0x1E, '-', '^'}, {0x1F, '.', 'v'},
    // Letters with accents, currency.
    {0x80, 0, 'C'}, {0x81, 0, 'u'}, {0x82, 0, 'e'}, {0x83, 0, 'a'}, {0x84, 0, 'a'}, {0x85, 0, 'a'},
    {0x86, 0, 'a'}, {0x87, 0, 'c'}, {0x88, 0, 'e'}, {0x89, 0, 'e'}, {0x8A, 0, 'e'}, {0x8B, 0, 'i'},
    {0x8C, 0, 'i'}, {0x8D, 0, 'i'}, {0x8E, 0, 'A'}, {0x8F, 0, 'A'}, {0x90, 0, 'E'}, {0x93, 0, 'o'},
    {0x94, 0, 'o'}, {0x95, 0, 'o'}, {0x96, 0, 'u'}, {0x97, 0, 'u'}, {0x98, 0, 'y'}, {0x99, 0, 'O'},
    {0x9A, 0, 'U'}, {0x9B, 0, 'c'}, {0x9C, '}', 'L'}, {0x9D, 0, 'Y'}, {0x9E, 0, 'P'}, {0x9F, 0, 'f'},
    {0xA0, 0, 'a'}, {0xA1, 0, 'i'}, {0xA2, 0, 'o'}, {0xA3, 0, 'u'}, {0xA4, 0, 'n'}, {0xA5, 0, 'N'},
    {0xA6, 0, 'a'}, {0xA7, 0, 'o'}, {0xA9, 0, '-'}, {0xAA, 0, '-'}, {0xAD, 0, '!'}, {0xAE, 0, '<'},
    {0xAF, 0, '>'},
    // Shades and blocks.
    {0xB0, 'a', '.'}, {0xB1, 'a', ':'}, {0xB2, 'a', '#'},
    {0xDB, '0', '#'}, {0xDC, '0', '#'}, {0xDD, '0', '#'}, {0xDE, '0', '#'}, {0xDF, '0', '#'},
    // Single lines.
    {0xB3, 'x', '|'}, {0xB4, 'u', '+'}, {0xBF, 'k', '+'}, {0xC0, 'm', '+'}, {0xC1, 'v', '+'},
    {0xC2, 'w', '+'}, {0xC3, 't', '+'}, {0xC4, 'q', '-'}, {0xC5, 'n', '+'}, {0xD9, 'j', '+'},
    {0xDA, 'l', '+'},
    // Double lines and the mixed ones, as the single line of the same shape.
    {0xB5, 'u', '+'}, {0xB6, 'u', '+'}, {0xB7, 'k', '+'}, {0xB8, 'k', '+'}, {0xB9, 'u', '+'},
    {0xBA, 'x', '|'}, {0xBB, 'k', '+'}, {0xBC, 'j', '+'}, {0xBD, 'j', '+'}, {0xBE, 'j', '+'},
    {0xC6, 't', '+'}, {0xC7, 't', '+'}, {0xC8, 'm', '+'}, {0xC9, 'l', '+'}, {0xCA, 'v', '+'},
    {0xCB, 'w', '+'}, {0xCC, 't', '+'}, {0xCD, 'q', '='}, {0xCE, 'n', '+'}, {0xCF, 'v', '+'},
    {0xD0, 'v', '+'}, {0xD1, 'w', '+'}, {0xD2, 'w', '+'}, {0xD3, 'm', '+'}, {0xD4, 'm', '+'},
    {0xD5, 'l', '+'}, {0xD6, 'l', '+'}, {0xD7, 'n', '+'}, {0xD8, 'n', '+'},
    // Greek and maths.
    {0xE0, 0, 'a'}, {0xE1, 0, 'B'}, {0xE3, '{', '?'}, {0xE6, 0, 'u'}, {0xEE, 0, 'e'}, {0xF0, 0, '='},
    {0xF1, 'g', '+'}, {0xF2, 'z', '>'}, {0xF3, 'y', '<'}, {0xF6, 0, '/'}, {0xF7, 0, '~'},
    {0xF8, 'f', 'o'}, {0xF9, '~', '.'}, {0xFA, '~', '.'}, {0xFC, 0, 'n'}, {0xFD, 0, '2'},
    {0xFE, 0, '#'}, {0xFF, 0, ' '},
};
// clang-format on

constexpr std::array<NarrowGlyph, 256> make_table() {
    std::array<NarrowGlyph, 256> table{};
    // The counter is wider than a byte on purpose: a uint8_t would wrap from 255 to 0 and never
    // reach 256.
    for (std::size_t i = 0; i < table.size(); ++i) {
        const bool printable = i >= 0x20 && i < 0x7F;
        table[i] = NarrowGlyph{0, printable ? static_cast<char>(i) : '?'};
    }
    // Must follow the loop above, which would otherwise overwrite the entries. 0xC9 goes from {0,
    // '?'} to {'l', '+'}, while 0x01, not listed, stays {0, '?'}.
    for (const Entry& e : NEAREST) table[e.byte] = NarrowGlyph{e.line_drawing, e.ascii};
    return table;
}

constexpr std::array<NarrowGlyph, 256> GLYPHS = make_table();

}  // namespace

// Needs no range check, since a uint8_t cannot exceed the table's last index, 255.
NarrowGlyph narrow_glyph(uint8_t byte) { return GLYPHS[byte]; }

}  // namespace zarn::host
