// The screen as text, for a screen that lives in memory only (dos
// --headless): 25 lines of the 80 glyphs of each row as UTF-8 (trailing
// spaces kept), each ended by a line feed, then an empty line.
#pragma once

#include <string>

#include "screen/cell_screen.h"

namespace zarn::host {

std::string screen_log_entry(const CellScreen& screen);

}  // namespace zarn::host
