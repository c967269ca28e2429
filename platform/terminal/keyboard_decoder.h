// Turns the bytes a terminal sends for keys into the keys a DOS program
// reads: plain characters, extended keys and the disk-swap key, as the
// console's key codes (platform/console/console.h). Pure: no input, no clock; the caller says when the input
// has gone quiet.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/console/console.h"
#include "system/dos_services.h"

namespace zarn::host {

// DOS scan codes of the extended keys the decoder knows.
// clang-format off
enum ScanCode : int {
    SCAN_SHIFT_TAB = 0x0F,
    SCAN_F1 = 0x3B, SCAN_F2, SCAN_F3, SCAN_F4, SCAN_F5,
    SCAN_F6, SCAN_F7, SCAN_F8, SCAN_F9, SCAN_F10,   // 0x44
    SCAN_HOME = 0x47, SCAN_UP = 0x48, SCAN_PAGE_UP = 0x49,
    SCAN_LEFT = 0x4B, SCAN_RIGHT = 0x4D,
    SCAN_END = 0x4F, SCAN_DOWN = 0x50, SCAN_PAGE_DOWN = 0x51,
    SCAN_INSERT = 0x52, SCAN_DELETE = 0x53,
    SCAN_F11 = 0x85, SCAN_F12 = 0x86,
};
// clang-format on

enum class DecodeStatus {
    key,        // `key` is the first key; it took `length` bytes
    dropped,    // the first `length` bytes are a sequence no key stands for
    need_more,  // the bytes so far may be the start of a sequence
};

struct DecodedKey {
    DecodeStatus status;
    int key;             // for DecodeStatus::key
    std::size_t length;  // bytes taken from the front of the input
};

// Decodes the first key of `input`.
//
// A byte other than ESC is one key: DEL (127) is Backspace (8), Ctrl-\'s 0x1C
// is KEY_SWAP_DISK, everything else (Enter's 13, Ctrl-C's 3, bytes above 127)
// is itself. ESC starts a CSI
// ("ESC [") or SS3 ("ESC O") sequence of the kinds xterm, tmux, rxvt and the
// Linux console send for arrows, Home/End, PgUp/PgDn, Ins/Del and F1-F12;
// each becomes console_extended_key(scan code), with modifiers ignored, except that
// Ctrl-F4 is KEY_SWAP_DISK. Unknown sequences are dropped whole. ESC followed
// by any other byte is a lone ESC (27), and that byte starts the next key.
//
// With `input_idle` false, input that may still grow into a sequence gives
// need_more; with it true, a lone ESC is 27 and an unfinished sequence is
// dropped. Empty input always gives need_more.
DecodedKey decode_key(std::span<const uint8_t> input, bool input_idle);

}  // namespace zarn::host
