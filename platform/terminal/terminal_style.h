// What the terminal can show: UTF-8 or only single bytes, true colour or the
// 16 ANSI colours. Read from the environment as terminals and their users
// announce it (locale variables, COLORTERM).
#pragma once

namespace zarn::host {

struct TerminalStyle {
    bool utf8 = true;         // glyphs as UTF-8; else code page 437 bytes as they are
    bool true_color = false;  // the exact VGA palette as 24-bit colours; else the 16 ANSI colours
};

// COLORTERM says "truecolor" or "24bit".
bool colorterm_has_true_color(const char* colorterm);

// Both, from this process's environment.
TerminalStyle terminal_style_from_environment();

}  // namespace zarn::host
