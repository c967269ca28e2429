// The terminal's size, and its changes: SIGWINCH only notes that the size
// changed and wakes whoever waits (through a pipe that becomes readable), so
// a key wait or a child program's output loop can have the screen drawn
// again for the new size.
#pragma once

#include <optional>

#include "screen/text_screen.h"

namespace zarn::host {

struct TerminalSize {
    int columns = 0;
    int rows = 0;
};

// A terminal of `size` holds the whole screen: at least 80x25.
inline bool fits_screen(TerminalSize size) { return size.columns >= SCREEN_COLUMNS && size.rows >= SCREEN_ROWS; }

// The size of terminal `fd` (TIOCGWINSZ); none when `fd` is not a terminal.
// Safe in a signal handler: it makes the one ioctl call.
std::optional<TerminalSize> terminal_size(int fd);

// `reported` with each side the terminal gives as 0 (a pseudo-terminal whose
// size nobody set) taken from the environment's LINES (rows) or COLUMNS
// (columns), as curses programs do, when that is a positive number; null
// values are unset variables. A side neither gives stays 0.
TerminalSize size_or_environment(TerminalSize reported, const char* lines, const char* columns);

// The size the screen works with on terminal `fd`: terminal_size, each side
// it gives as 0 taken from LINES or COLUMNS (size_or_environment); none when
// `fd` is not a terminal. Reads the environment, so not for a signal handler.
std::optional<TerminalSize> screen_terminal_size(int fd);

// From now on SIGWINCH is noted. Once per process; later calls do nothing.
void watch_terminal_resizes();

// Notes that the whole screen is to be drawn again, as after a resize (the
// terminal may show anything now: the program was stopped and continued),
// and wakes whoever waits. Safe in a signal handler; nothing before
// watch_terminal_resizes.
void note_terminal_redraw();

// A descriptor that is readable while a resize is noted and not yet taken;
// -1 before watch_terminal_resizes.
int resize_wake_fd();

// Whether the terminal was resized since the last call (and the note is
// then cleared). Always false when resizes are not watched.
bool take_terminal_resize();

}  // namespace zarn::host
