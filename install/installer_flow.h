// The installer from start to end: the opening animation and intro screen,
// the drive screen, the path box, the confirmation box and the install
// script, with the two ways out by ESC (on the opening screen and on the
// drive screen).
#pragma once

#include "screen/text_screen.h"
#include "system/dos_services.h"

namespace zarn {

// Runs the whole installer on `screen` and `dos`, starting from the drive
// that is current (the source drive). Returns the program's exit status:
// INSTALL_SUCCEEDED after an ESC exit (which writes the closing message and
// nothing else) and after a complete install, INSTALL_FAILED when the install
// script reports a failure.
int run_installer(TextScreen& screen, DosServices& dos);

}  // namespace zarn
