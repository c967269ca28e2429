// What a terminal type can do, from its terminfo entry (read through
// libtinfo): whether it can move the cursor, how many colours it has, and
// its line-drawing set.
#pragma once

#include <array>
#include <string>

namespace zarn::host {

// The terminal's line-drawing set: the sequence that makes it available
// (some terminals need it once before the first switch), the sequences that
// switch to it and back, and, for each VT100 line-drawing character ('q' a horizontal line, 'x' a
// vertical one, 'l' the upper left corner, 'a' the checkerboard, '0' the
// block, ...), the byte this terminal takes for it in that set; 0 where it
// has none. No sequences: the terminal has no such set. The sequences are
// as libtinfo's tputs gives them (terminfo's padding, "$<2>", interpreted,
// never sent), ready to write as they are.
struct LineDrawingSet {
    std::string enable;
    std::string enter;
    std::string leave;
    std::array<char, 128> chars{};

    bool has(char vt100) const { return !enter.empty() && vt100 > 0 && chars[static_cast<unsigned char>(vt100)] != 0; }
};

struct TerminalCapabilities {
    bool known = false;           // the terminal type has a terminfo entry
    bool moves_cursor = false;    // "cup"
    int colors = -1;              // "colors"; -1 when the entry gives none
    LineDrawingSet line_drawing;  // "acsc", "enacs", "smacs", "rmacs"
};

// The capabilities of terminal type `term`; nothing known for a null or
// empty name or a type terminfo does not know.
TerminalCapabilities read_terminal_capabilities(const char* term);

// The line-drawing set from terminfo's "acsc" pairs (a VT100 character, then
// the byte this terminal takes for it), the sequence that makes it available
// (null: none needed) and the two switching sequences.
LineDrawingSet line_drawing_set(const char* pairs, const char* enable, const char* enter, const char* leave);

// Those of the terminal named by TERM in this process's environment, read
// again only when TERM changes.
const TerminalCapabilities& this_terminal();

}  // namespace zarn::host
