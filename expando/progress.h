// expando's console display: the message line, the empty bar and one block
// per step of decoded output. All of it goes to one stream (standard output
// in the program), flushed after the empty bar and after every block.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string_view>

#include "archive/archive_decoder.h"
#include "expando/bar_glyphs.h"

namespace zarn {

inline constexpr std::string_view PROGRESS_MESSAGE = "Decompress In Progress.  Please Be Patient...\n";

// Bytes of output that one block stands for are a multiple of this.
inline constexpr uint32_t BLOCK_GRAIN = 4096;

// The step and the threshold are kept in 64 bits: in 32 bits the sums of
// the set-up and the threshold wrap for lengths near 2^32 (a damaged or
// hostile length field), which gave a step of 0 and a block after every
// symbol. For every length whose 32-bit sums do not wrap the figures are
// the same.
struct ProgressBar {
    std::FILE* out;
    BarGlyphs glyphs;
    uint64_t tick_step;       // output bytes per block; 0 for an empty archive
    uint64_t tick_threshold;  // the next block is printed once the count passes this
};

struct BarLayout {
    uint64_t tick_step;
    uint32_t cells;
};

// Cells the bar may use beside an output name of `name_length` characters:
// 78 less the name, in signed 16 bits; 3 when that is 0 or below.
int16_t bar_width(size_t name_length);

// Step and cell count for `length` output bytes on a bar `width` cells wide
// (width > 0): the step is the smallest multiple of 4096 that fits the
// length into `width` blocks, and the cells are the blocks that length
// needs, so never more than `width`. An empty archive gets a step of 0 and
// no cells.
BarLayout bar_layout(int16_t width, uint32_t length);

// Prints the message line and the empty bar followed by a carriage return,
// sets the step and the threshold, and flushes.
void progress_start(ProgressBar& bar, std::string_view output_name, uint32_t length);

// Prints one block, flushes, and moves the threshold on by one step.
void progress_block(ProgressBar& bar);

// The watch the decoder checks after every decoded symbol (archive_decoder.h):
// one block each time the count of output bytes passes the bar's threshold.
// The check is inline in the decoder; only a block to print calls out.
ProgressWatch progress_watch(ProgressBar& bar);

// Flushes the stream; prints nothing.
void progress_finish(ProgressBar& bar);

}  // namespace zarn
