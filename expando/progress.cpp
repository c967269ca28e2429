#include "expando/progress.h"

namespace zarn {

namespace {

constexpr uint64_t divide_or_zero(uint64_t a, uint64_t b) { return b == 0 ? 0 : a / b; }

void put(std::FILE* out, std::string_view bytes) { std::fwrite(bytes.data(), 1, bytes.size(), out); }

}  // namespace

int16_t bar_width(size_t name_length) {
    // The name's length as the 16-bit count a DOS string length is; the
    // difference taken modulo 2^16 and read as signed.
    uint16_t difference = static_cast<uint16_t>(78u - static_cast<uint16_t>(name_length));
    int16_t width = static_cast<int16_t>(difference);
    // A width of 0 would give a step of 0 and a block after every symbol;
    // it is given the same 3 cells as a negative width.
    return width <= 0 ? int16_t{3} : width;
}

BarLayout bar_layout(int16_t width, uint32_t length) {
    // In 64 bits nothing wraps: length + unit - 1 stays below 2^33.
    const uint64_t unit = static_cast<uint64_t>(width) * BLOCK_GRAIN;
    const uint64_t tick_step = divide_or_zero(length + unit - 1, unit) * BLOCK_GRAIN;
    const uint64_t cells = divide_or_zero(length + tick_step - 1, tick_step);
    return {tick_step, static_cast<uint32_t>(cells)};
}

void progress_start(ProgressBar& bar, std::string_view output_name, uint32_t length) {
    int16_t width = bar_width(output_name.size());
    put(bar.out, PROGRESS_MESSAGE);
    BarLayout layout = bar_layout(width, length);
    bar.tick_step = layout.tick_step;
    for (uint32_t i = 0; i < layout.cells; ++i) put(bar.out, bar.glyphs.empty_cell);
    std::fputc('\r', bar.out);
    bar.tick_threshold = 0;
    std::fflush(bar.out);
}

void progress_block(ProgressBar& bar) {
    put(bar.out, bar.glyphs.full_cell);
    std::fflush(bar.out);
    bar.tick_threshold += bar.tick_step;
}

ProgressWatch progress_watch(ProgressBar& bar) {
    auto crossed = [](void* context, uint32_t) {
        auto& watched = *static_cast<ProgressBar*>(context);
        progress_block(watched);
        return watched.tick_threshold;
    };
    return {bar.tick_threshold, crossed, &bar};
}

void progress_finish(ProgressBar& bar) { std::fflush(bar.out); }

}  // namespace zarn
