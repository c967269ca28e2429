// The install script: makes and enters the target directory, then brings the
// game's three files from the four install disks into it. Archives and the
// programs splice and expando are copied from the source drive with the
// command interpreter's copy, the second archive is joined from its three
// pieces by splice, and each archive is turned into its game file by expando.
// Disks 2, 3 and 4 are asked for when they are needed. Everything the script
// says goes to the console.
#pragma once

#include <array>
#include <string_view>

#include "screen/text_screen.h"
#include "system/dos_services.h"

namespace zarn {

// Written on both ways out of the installer: after ESC and at the end of a
// successful install.
inline constexpr std::string_view CLOSING_MESSAGE = "\n\nType ZARN to play.\n";

// The installer's exit statuses. The ESC exits end with INSTALL_SUCCEEDED too.
inline constexpr int INSTALL_SUCCEEDED = 0;
inline constexpr int INSTALL_FAILED = 1;

// Writes "Insert Disk N and Press Any Key." and waits for a key, again and
// again until `path` (a file on the source drive) can be opened; the file is
// closed at once. The prompt is written at least once, even when the disk is
// already in. `disk` is 2, 3 or 4.
void wait_for_disk(DosServices& dos, int disk, std::string_view path);

// The files the script puts in the target directory for its own use (the
// archives, the second one joined from its pieces, and the two programs
// copied to run there), removed before it ends.
inline constexpr std::array<std::string_view, 5> SCRIPT_TEMPORARIES = {"_.QX1", "_.QX2", "_.QX3", "splice.exe",
                                                                       "expando.exe"};

// While the script works in the target directory (the current directory),
// from its first copy to its last removal: removes what of
// SCRIPT_TEMPORARIES is there, for a program that is ended at a key wait
// (Ctrl-C at a disk prompt); the game files already complete stay. Nothing
// otherwise.
void remove_script_temporaries(DosServices& dos);

// Runs the whole script. `source_letter` is the drive the installer started
// on (its current directory is its root), `target_letter` one of C to F,
// `typed_path` the directory as typed (components between single
// backslashes, maybe a trailing one) and `composed_path` "X:\" and the typed
// path without a trailing backslash ("X:" for an empty one).
//
// Each component of the typed path is entered, or made and entered when it
// is not there; one that can be neither entered nor made ends the making, so
// nothing is made past it. When the composed path cannot be entered
// afterwards, nothing is copied: "Cannot create directory PATH." is written and the result is
// INSTALL_FAILED. Otherwise every step runs; when expando failed for one or
// more game files, "Installation failed: NAME could not be installed." is
// written for each of them in place of the closing message, and the result is
// INSTALL_FAILED. The temporary files are deleted on both of these last
// paths. The target drive is left current.
int run_install_script(TextScreen& screen, DosServices& dos, char source_letter, char target_letter,
                       std::string_view typed_path, std::string_view composed_path);

}  // namespace zarn
