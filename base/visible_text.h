// Text from a disk (member names, file names, paths) made safe to print on
// the host's terminal and in logs: no byte of it can start an escape
// sequence or move the cursor.
//
// Valid UTF-8 stays as it is, but for the control characters in it: C0
// (0x00-0x1F) and DEL become "\t", "\n", "\r" or "\xNN" (ESC is "\x1b"), C1
// (U+0080-U+009F) becomes "\u0085" and the like. A byte that is not part of
// valid UTF-8 (a stray continuation byte, a sequence cut short, an overlong
// form, a surrogate, past U+10FFFF) becomes "\xNN". A backslash stays a
// backslash: the result is for reading, not for parsing back.
#pragma once

#include <string>
#include <string_view>

namespace zarn {

std::string visible_text(std::string_view text);

}  // namespace zarn
