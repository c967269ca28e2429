// What the terminal can show: UTF-8, its line-drawing set and ASCII, or code
// page 437 bytes as they are; true colour, the 16 ANSI colours, or 8 (bright
// as bold). Read from the environment as terminals and their users announce
// it (locale variables, COLORTERM, ZARN_CODE_PAGE) and from terminfo.
#pragma once

#include "platform/terminal/terminal_capabilities.h"

namespace zarn::host {

struct TerminalStyle {
    bool utf8 = true;         // glyphs as UTF-8
    bool true_color = false;  // the exact VGA palette as 24-bit colours; else ANSI colours
    // Without UTF-8: boxes and shades from `line_drawing` (when the terminal
    // has one), everything else as its nearest ASCII; false: code page 437
    // bytes as they are.
    bool narrow = false;
    // ANSI colours 0-7 only: a bright text colour is bold and its base colour.
    // Never together with true_color.
    bool eight_colors = false;
    LineDrawingSet line_drawing{};
};

// COLORTERM says "truecolor" or "24bit".
bool colorterm_has_true_color(const char* colorterm);

// The variable a user (or dos --code-page-437) sets to "437" for a terminal
// with a code page 437 font.
inline constexpr char CODE_PAGE_VARIABLE[] = "ZARN_CODE_PAGE";

// CODE_PAGE_VARIABLE's value says "437": the terminal has a code page 437 font.
bool code_page_437_asked(const char* code_page);

// The style for a terminal with capabilities `caps`, a UTF-8 locale or not,
// and the two variables' values (null when unset). Code page 437 bytes go
// out only when asked for; true colour only when COLORTERM says so; a
// terminal of fewer than 16 colours gets 8.
TerminalStyle terminal_style_for(const TerminalCapabilities& caps, bool utf8_locale, const char* colorterm,
                                 const char* code_page);

// The same, from this process's environment.
TerminalStyle terminal_style_from_environment();

}  // namespace zarn::host
