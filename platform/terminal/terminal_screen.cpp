#include "platform/terminal/terminal_screen.h"

#include <unistd.h>

#include "platform/files/posix_files.h"
#include "platform/terminal/terminal_title.h"

namespace zarn::host {
namespace {

// Attributes off, clear in the default colours, scrolling confined to the
// 25 rows, cursor home.
constexpr std::string_view SCREEN_SETUP_SEQUENCE = "\x1b[0m\x1b[2J\x1b[1;25r\x1b[H";

}  // namespace

// A failed write means the terminal is gone: nothing is left to show it on.
void FdOutput::write(std::string_view bytes) { write_all(fd_, bytes.data(), bytes.size()); }

int16_t TerminalScreen::set_video_mode(int16_t mode) {
    if (mode != 3) return 0;
    const int16_t rows = cells_.set_video_mode(mode);
    sink_.write(SCREEN_SETUP_SEQUENCE);
    renderer_.invalidate();
    active_ = true;
    return rows;
}

void TerminalScreen::show_cursor(int16_t on) { cells_.show_cursor(on); }

void TerminalScreen::set_text_position(int16_t row, int16_t column) {
    cells_.set_text_position(row, column);
}

TextPosition TerminalScreen::get_text_position() const { return cells_.get_text_position(); }

void TerminalScreen::put_text(std::string_view text) { cells_.put_text(text); }

void TerminalScreen::set_text_color(int16_t color) { cells_.set_text_color(color); }

void TerminalScreen::set_background_color(int32_t color) { cells_.set_background_color(color); }

void TerminalScreen::clear_screen(int16_t area) { cells_.clear_screen(area); }

void TerminalScreen::console_write(std::string_view text) { cells_.console_write(text); }

void TerminalScreen::flush() {
    if (!active_) return;
    pending_.clear();
    renderer_.render(cells_, pending_);
    if (!pending_.empty()) sink_.write(pending_);
}

void TerminalScreen::set_title(std::string_view title) {
    if (active_) sink_.write(title_sequence(title));
}

TerminalScreen& terminal_screen() {
    static FdOutput& output = *new FdOutput(STDOUT_FILENO);
    static TerminalScreen& screen = *new TerminalScreen(output, terminal_style_from_environment());
    return screen;
}

}  // namespace zarn::host
