// The keys a launcher types ahead for its program (dos --keys): printable
// characters stand for themselves, named keys are written in braces
// ("{Enter}", "{F9}", "{Swap}"), "{{" is a brace. Line breaks (LF, CR LF)
// are left out, so a script may run over several lines of a file; Enter is
// "{Enter}". Names are matched without regard to case.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace zarn::host {

struct KeyName {
    std::string_view name;
    int key;  // as Console::read_key gives it
};

// Every name a script may use, with its key: Enter, Esc, Backspace, Tab,
// F1-F12, Up, Down, Left, Right, Home, End, PgUp, PgDn, Ins, Del, Ctrl-C,
// and Swap or Ctrl-F4 (the disk changer's next disk, KEY_SWAP_DISK).
std::span<const KeyName> key_names();

// The keys in the order typed, or one line: "unknown key {Foo} at character
// 3; dos --help lists the names" (the names would not fit in it).
using KeyScript = Result<std::vector<int>>;

// Reads a script into keys as Console::read_key gives them: a character as
// its code, an extended key as console_extended_key(scan code), KEY_SWAP_DISK.
// Refused: a name not in key_names(), a '{' with no '}', and any byte
// that is not printable ASCII (a control character, a byte above 126),
// in braces or not; the line names such a byte by its code.
KeyScript parse_key_script(std::string_view script);

}  // namespace zarn::host
