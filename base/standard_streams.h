// The start every program here makes: standard input, output and error
// open, and a file-size limit that fails a write instead of killing.
#pragma once

namespace zarn {

// Opens /dev/null on each of descriptors 0, 1 and 2 that is closed, so that
// no file the program opens later becomes standard output (and gets the
// program's messages written into it). Also ignores SIGXFSZ, so that a write
// past a file-size limit (ulimit -f) fails with EFBIG and the program's own
// error path reports it and cleans up, where the default action would end
// the program mid-write with nothing said ("Signals" in
// platform/files/posix_files.h has every signal the system handles). Call it
// first thing in main.
// False when a stream could not be opened.
bool open_standard_streams();

}  // namespace zarn
