// Standard input, output and error as every program here expects them: open.
#pragma once

namespace zarn {

// Opens /dev/null on each of descriptors 0, 1 and 2 that is closed, so that
// no file the program opens later becomes standard output (and gets the
// program's messages written into it). Call it first thing in main. False
// when one could not be opened.
bool open_standard_streams();

}  // namespace zarn
