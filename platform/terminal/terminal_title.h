// The terminal's window title, which says which disk is in a disk changer,
// and the same on the line below the screen.
#pragma once

#include <string>
#include <string_view>

#include "platform/console/console.h"

namespace zarn::host {

// "A: disk 2 of 4, Disk 2" (without the name when it has none).
std::string disk_title(const DiskShown& shown);

// "A: disk 2 of 4, Disk 2  Ctrl-F4 or Ctrl-\: next disk": the changer's
// state and its keys, for the line below the screen.
std::string changer_line(const DiskShown& shown);

// The sequence that sets the window title to `title` (control bytes left
// out, so the title cannot end the sequence early or start another).
std::string title_sequence(std::string_view title);

}  // namespace zarn::host
