// The bar arithmetic and glyph choice in process, for the cases a run of the
// program cannot reach cheaply: lengths near 2^32, names longer than 32767
// characters, and the tick-by-tick timing of the blocks.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "expando/bar_glyphs.h"
#include "expando/progress.h"

namespace zarn::test {
namespace {

TEST(ProgressDisplay, WidthIs78LessTheNameInSigned16BitsAndAtLeastOne) {
    struct Case {
        size_t name_length;
        int16_t width;
    };
    const Case cases[] = {
        {0, 78},     {8, 70}, {77, 1},
        {78, 3},     // 0 is given 3 cells, as a negative width is
        {79, 3},     {80, 3}, {1000, 3},
        {65613, 1},  // 78 - 65613 is 1 modulo 2^16
        {65614, 3},  // ... and this is 0
        {65615, 3},  // ... and this is -1
    };
    for (Case c : cases) {
        SCOPED_TRACE("name of " + std::to_string(c.name_length) + " characters");
        EXPECT_EQ(bar_width(c.name_length), c.width);
    }
}

TEST(ProgressDisplay, LayoutWrapsIn32BitsNearTheTopOfTheLengthRange) {
    struct Case {
        int16_t width;
        uint32_t length;
        uint32_t tick_step;
        uint32_t cells;
    };
    const Case cases[] = {
        {70, 0, 0, 0},
        {78, 78 * 4096, 4096, 78},
        // length + unit - 1 wraps to a small number: the step and the cells are 0.
        {70, 0xFFFFFFFF, 0, 0},
        {3, 0xFFFFF000, 0, 0},
        // The step itself fits, but length + step - 1 wraps.
        {1, 0xFFFFF000, 0xFFFFF000, 0},
        // The largest length whose sums do not wrap at this width.
        {1, 0x80000000, 0x80000000, 1},
    };
    for (Case c : cases) {
        SCOPED_TRACE("width " + std::to_string(c.width) + ", length " + std::to_string(c.length));
        BarLayout layout = bar_layout(c.width, c.length);
        EXPECT_EQ(layout.tick_step, c.tick_step);
        EXPECT_EQ(layout.cells, c.cells);
    }
}

class MemoryStream {
public:
    MemoryStream() : stream_(open_memstream(&buffer_, &size_)) {}
    ~MemoryStream() {
        if (stream_ != nullptr) std::fclose(stream_);
        std::free(buffer_);
    }
    std::FILE* get() const { return stream_; }
    std::string bytes() {
        std::fflush(stream_);
        return std::string(buffer_, size_);
    }

private:
    char* buffer_ = nullptr;
    size_t size_ = 0;
    std::FILE* stream_;
};

TEST(ProgressDisplay, ABlockComesOnlyWhenTheCountPassesTheThreshold) {
    MemoryStream out;
    ASSERT_NE(out.get(), nullptr);
    ProgressBar bar{out.get(), CP437_BAR_GLYPHS, 0, 0};
    progress_start(bar, "zarn.exe", 3 * 4096 + 1);
    EXPECT_EQ(bar.tick_step, 4096u);
    EXPECT_EQ(bar.tick_threshold, 0u);
    std::string expected = std::string(PROGRESS_MESSAGE) + "\xB0\xB0\xB0\xB0\r";
    EXPECT_EQ(out.bytes(), expected);

    struct Tick {
        uint32_t count;
        bool block;
    };
    const Tick ticks[] = {
        {1, true},     {60, false},   {4096, false}, {4097, true},  {4100, false},
        {8192, false}, {8193, true},  {12288, false}, {12289, true},
    };
    for (Tick t : ticks) {
        SCOPED_TRACE("count " + std::to_string(t.count));
        progress_tick(&bar, t.count);
        if (t.block) expected += '\xDB';
        EXPECT_EQ(out.bytes(), expected);
    }
    progress_finish(bar);
    EXPECT_EQ(out.bytes(), expected);
}

}  // namespace
}  // namespace zarn::test
