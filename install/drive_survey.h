// The drive screen's list of hard-disk drives C to F, which of them have room
// for the game, and the wait for the user's choice among those.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "screen/text_screen.h"
#include "system/dos_services.h"

namespace zarn {

inline constexpr int16_t FIRST_SURVEY_DRIVE = 3;  // C
inline constexpr int16_t LAST_SURVEY_DRIVE = 6;   // F
// Bytes the game needs on the target drive: 12 megabytes of 2^20 bytes.
inline constexpr uint32_t GAME_SPACE_BYTES = 12u * 1024u * 1024u;

// One flag for each of C, D, E and F (index 0 is C).
using DriveEligibility = std::array<bool, 4>;

// Free bytes as the 32-bit unsigned product of clusters, sectors a cluster
// and bytes a sector (it wraps round past 4,294,967,295).
uint32_t free_bytes(const disk_free_info& info);

// For drives C to F in turn: installs ignore_critical_error, asks for the
// free space and writes the drive's line at (drive number + 6, 22), either
// "C: 12,582,912 bytes free" or "C: Not Available". A drive is eligible when
// its query succeeded, it has at least GAME_SPACE_BYTES free and it is not
// `source_drive` (the drive number the installer started on). The source
// drive is listed with its free space all the same, but never offered: the
// install script names the install set's files relative to that drive's
// current directory, which installing onto it would change, so the script
// would delete its own install set or wait for a disk that never comes.
DriveEligibility survey_drives(TextScreen& screen, DosServices& dos, int16_t source_drive);

// Waits for keys until ESC (no value: the user quits) or the letter of an
// eligible drive, in either case, which is returned as a capital. Every other
// key is ignored.
std::optional<char> choose_drive(DosServices& dos, const DriveEligibility& eligible);

// Critical-error handler: answers every hardware error with ignore
// (CRITICAL_IGNORE) and looks at none of its arguments.
int ignore_critical_error(uint16_t device_error, uint16_t error_code, const void* device_header);

}  // namespace zarn
