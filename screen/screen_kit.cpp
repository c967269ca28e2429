#include "screen/screen_kit.h"

#include <algorithm>
#include <array>

#include "screen/screen_texts.h"

namespace zarn {

namespace {

// A run of one character, held in a buffer as wide as a screen row. A length
// outside 0..80 (a box the caller did not keep on the screen) is cut to fit.
class CharRun {
public:
    CharRun(char c, int length) : length_(static_cast<std::size_t>(std::clamp(length, 0, SCREEN_COLUMNS))) {
        chars_.fill(c);
    }
    std::string_view text() const { return {chars_.data(), length_}; }

private:
    std::array<char, SCREEN_COLUMNS> chars_{};
    std::size_t length_;
};

void put_at(TextScreen& screen, int row, int column, std::string_view text) {
    screen.set_text_position(static_cast<int16_t>(row), static_cast<int16_t>(column));
    screen.put_text(text);
}

void put_char_at(TextScreen& screen, int row, int column, char c) {
    put_at(screen, row, column, std::string_view(&c, 1));
}

}  // namespace

void draw_backdrop(TextScreen& screen) {
    screen.set_background_color(SCREEN_BACKGROUND);
    screen.set_text_color(SCREEN_TEXT_COLOR);
    put_at(screen, 1, 1, banner_row);
    const CharRun dark(DARK_SHADE, SCREEN_COLUMNS);
    put_at(screen, 24, 1, dark.text());
    const CharRun light(LIGHT_SHADE, SCREEN_COLUMNS);
    for (int row = 2; row <= 23; ++row) put_at(screen, row, 1, light.text());
}

void draw_box(TextScreen& screen, int16_t left, int16_t top, int16_t right, int16_t bottom) {
    const int w = right - left;
    const CharRun frame(FRAME_HORIZONTAL, w + 1);
    const CharRun interior(' ', w + 2);
    const CharRun shadow(SHADOW_BLOCK, w + 2);

    // Frame lines and corners in the colour current at the call.
    put_at(screen, top, left, frame.text());
    put_at(screen, bottom, left, frame.text());
    put_char_at(screen, top, left - 1, FRAME_TOP_LEFT);
    put_char_at(screen, top, right, FRAME_TOP_RIGHT);
    put_char_at(screen, bottom, left - 1, FRAME_BOTTOM_LEFT);
    put_char_at(screen, bottom, right, FRAME_BOTTOM_RIGHT);

    screen.set_text_color(SHADOW_COLOR);
    put_at(screen, bottom + 1, left, shadow.text());
    screen.set_text_color(SCREEN_TEXT_COLOR);

    // The interior line reaches column right+1; the shadow cell covers its
    // last character again.
    for (int row = top + 1; row <= bottom - 1; ++row) {
        put_at(screen, row, left, interior.text());
        put_char_at(screen, row, right, FRAME_VERTICAL);
        put_char_at(screen, row, left - 1, FRAME_VERTICAL);
        screen.set_text_color(SHADOW_COLOR);
        put_char_at(screen, row, right + 1, SHADOW_BLOCK);
        screen.set_text_color(SCREEN_TEXT_COLOR);
    }

    screen.set_text_color(SHADOW_COLOR);
    put_char_at(screen, bottom, right + 1, SHADOW_BLOCK);
    screen.set_text_color(SCREEN_TEXT_COLOR);
}

void print_line_table(TextScreen& screen, std::span<const std::string_view> table, int16_t first_row, int16_t column) {
    int row = first_row;
    for (std::string_view line : table) {
        if (line.empty()) break;
        put_at(screen, row, column, line);
        ++row;
    }
}

}  // namespace zarn
