// The screen as text, for a screen that lives in memory only (dos
// --headless): 25 lines of the 80 glyphs of each row as UTF-8 (trailing
// spaces kept), each ended by a line feed, then an empty line.
#pragma once

#include <string>

#include "screen/cell_screen.h"

namespace zarn::host {

std::string screen_log_entry(const CellScreen& screen);

// Where dos --headless writes the screens, FILE or standard output, as the
// programs get it: a descriptor they inherit (above the standard ones, so a
// program whose output goes elsewhere still writes its screens there).
//
// A FILE that is a regular file, or a name that is free, is written whole or
// not at all, as every other output is: into a temporary beside it (removed
// should a signal end dos before the end), renamed over FILE by finish when
// every screen was written, keeping the mode (and owner and group where the
// user may) of a FILE that was there, so a failed run leaves an earlier log
// as it was. A device or FIFO is written in place, never replaced; a file
// the user may not write, a directory or a socket is refused.
class ScreenLogFile {
public:
    ScreenLogFile() = default;
    ~ScreenLogFile();
    ScreenLogFile(const ScreenLogFile&) = delete;
    ScreenLogFile& operator=(const ScreenLogFile&) = delete;

    // Opens FILE (`path`; "" for standard output): 0, or the code of the
    // failure.
    int open(const std::string& path);
    int fd() const { return fd_; }
    // At the end: a temporary put in place when `complete`, else removed;
    // 0, or the code of what failed (the temporary is then removed).
    int finish(bool complete);

private:
    std::string path_;       // FILE, when written whole
    std::string temporary_;  // beside it; "" when written in place
    int fd_ = -1;
};

}  // namespace zarn::host
