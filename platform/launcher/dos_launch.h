// The launch of `dos` once its options are read (dos_options.h): mounts
// the disks, checks and reads the files the options name, and either lists
// what the mounts became or sets up the machine (the DOS path, the keyboard
// buffer, the screen log, the shared state) and runs PROGRAM on it.
//
// Bad use is a line on standard error ("dos: ...", made visible) and status
// 2; otherwise the status is PROGRAM's, or 1 when it could not run, its
// screens could not be written, or it started past the programs one run may
// start. SIGINT, SIGTERM and SIGHUP go on to PROGRAM; when a signal ended
// it, the terminal is put back as dos found it.
#pragma once

#include "platform/launcher/dos_options.h"

namespace zarn::host {

// The name dos's lines begin with.
inline constexpr char DOS_NAME[] = "dos";

// One line of bad use on standard error: status 2.
int dos_bad_use(const std::string& message);

int launch_dos(const DosOptions& options);

}  // namespace zarn::host
