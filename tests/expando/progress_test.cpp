// The bar arithmetic and glyph choice in process, for the cases a run of the
// program cannot reach cheaply: lengths near 2^32, names longer than 32767
// characters, and the tick-by-tick timing of the blocks.
#include "expando/progress.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "expando/bar_glyphs.h"

namespace zarn::test {
namespace {

TEST(ProgressDisplay, WidthIs78LessTheNameInSigned16BitsAndAtLeastOne) {
    struct Case {
        size_t name_length;
        int16_t width;
    };
    const Case cases[] = {
        {0, 78},    {8, 70}, {77, 1},   {78, 3},     // 0 is given 3 cells, as a negative width is
        {79, 3},    {80, 3}, {1000, 3}, {65613, 1},  // 78 - 65613 is 1 modulo 2^16
        {65614, 3},                                  // ... and this is 0
        {65615, 3},                                  // ... and this is -1
    };
    for (Case c : cases) {
        SCOPED_TRACE("name of " + std::to_string(c.name_length) + " characters");
        EXPECT_EQ(bar_width(c.name_length), c.width);
    }
}

// The figures the set-up gives in 32-bit arithmetic, wrapping, for the
// lengths where it does not wrap.
struct Layout32 {
    bool wraps;
    uint32_t tick_step;
    uint32_t cells;
};

Layout32 layout_in_32_bits(int16_t width, uint32_t length) {
    const uint32_t unit = static_cast<uint32_t>(width) * 4096u;
    const bool step_wraps = length + unit - 1 < length;
    const uint32_t tick_step = unit == 0 ? 0 : (length + unit - 1) / unit * 4096u;
    const bool cells_wrap = length + tick_step - 1 < length && tick_step != 0;
    const uint32_t cells = tick_step == 0 ? 0 : (length + tick_step - 1) / tick_step;
    return {step_wraps || cells_wrap, tick_step, cells};
}

TEST(ProgressDisplay, LayoutNearTheTopOfTheLengthRangeNeverWrapsAndFitsTheWidth) {
    struct Case {
        int16_t width;
        uint32_t length;
        uint64_t tick_step;
        uint32_t cells;
    };
    const Case cases[] = {
        {70, 0, 0, 0},
        {78, 78 * 4096, 4096, 78},
        // In 32 bits length + unit - 1 wrapped to a small number and gave a
        // step of 0 and no cells, then a block for every symbol.
        {70, 0xFFFFFFFF, 14980u * 4096u, 70},
        {3, 0xFFFFF000, 349525u * 4096u, 3},
        // In 32 bits the step fitted but length + step - 1 wrapped: no cells.
        {1, 0xFFFFF000, 0xFFFFF000, 1},
        // The largest length whose sums do not wrap at this width.
        {1, 0x80000000, 0x80000000, 1},
    };
    for (Case c : cases) {
        SCOPED_TRACE("width " + std::to_string(c.width) + ", length " + std::to_string(c.length));
        BarLayout layout = bar_layout(c.width, c.length);
        EXPECT_EQ(layout.tick_step, c.tick_step);
        EXPECT_EQ(layout.cells, c.cells);
        EXPECT_LE(layout.cells, static_cast<uint32_t>(c.width));
    }
}

TEST(ProgressDisplay, LayoutKeepsTheFiguresOfEveryLengthThatDidNotWrap) {
    int compared = 0;
    for (const int16_t width : {int16_t{1}, int16_t{3}, int16_t{36}, int16_t{70}, int16_t{78}}) {
        // Every length up to a few steps, then a sweep over the whole range
        // up to its top, where the 32-bit sums start to wrap.
        for (uint64_t length = 0; length <= 0xFFFFFFFFull; length += length < 600000 ? 1 : 65521) {
            const Layout32 old = layout_in_32_bits(width, static_cast<uint32_t>(length));
            const BarLayout now = bar_layout(width, static_cast<uint32_t>(length));
            EXPECT_LE(now.cells, static_cast<uint32_t>(width)) << "width " << width << ", length " << length;
            if (old.wraps) continue;
            ++compared;
            ASSERT_EQ(now.tick_step, old.tick_step) << "width " << width << ", length " << length;
            ASSERT_EQ(now.cells, old.cells) << "width " << width << ", length " << length;
        }
    }
    EXPECT_GT(compared, 3000000);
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
        {1, true},     {60, false},  {4096, false},  {4097, true},  {4100, false},
        {8192, false}, {8193, true}, {12288, false}, {12289, true},
    };
    // The decoder's own check after every symbol, on the bar's watch.
    ProgressWatch watch = progress_watch(bar);
    for (Tick t : ticks) {
        SCOPED_TRACE("count " + std::to_string(t.count));
        watch_count(watch, t.count);
        if (t.block) expected += '\xDB';
        EXPECT_EQ(out.bytes(), expected);
    }
    progress_finish(bar);
    EXPECT_EQ(out.bytes(), expected);
}

TEST(ProgressDisplay, AHugeLengthFillsNoMoreThanTheLine) {
    MemoryStream out;
    ASSERT_NE(out.get(), nullptr);
    ProgressBar bar{out.get(), CP437_BAR_GLYPHS, 0, 0};
    progress_start(bar, "zarn.exe", 0xFFFFFFFF);
    // The decoder calls after every symbol; at most 60 bytes a symbol.
    int blocks = 0;
    const std::string start = out.bytes();
    ProgressWatch watch = progress_watch(bar);
    for (uint64_t count = 1; count <= 0xFFFFFFFFull; count += 60) watch_count(watch, static_cast<uint32_t>(count));
    for (const char c : out.bytes().substr(start.size())) blocks += c == '\xDB' ? 1 : 0;
    EXPECT_EQ(start, std::string(PROGRESS_MESSAGE) + std::string(70, '\xB0') + "\r");
    EXPECT_EQ(blocks, 70);
}

}  // namespace
}  // namespace zarn::test
