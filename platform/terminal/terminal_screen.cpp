/*
 * Passes drawing calls on to a cell buffer and, on flush, has the renderer turn the differences
 * into bytes for the sink. Drawing calls send nothing themselves. Setting the mode and noticing a
 * resize both go through start_over, which reads the size again and puts up either a cleared
 * screen or the enlarge request. Until the mode is set, active_ keeps flush and set_title silent.
 */
#include "platform/terminal/terminal_screen.h"

#include <unistd.h>

#include "platform/files/posix_files.h"
#include "platform/terminal/terminal_title.h"

namespace zarn::host {
namespace {

// Attributes off, clear in the default colours, scrolling confined to the
// 25 rows, cursor home.
constexpr std::string_view SCREEN_SETUP_SEQUENCE = "\x1b[0m\x1b[2J\x1b[1;25r\x1b[H";

// For the enlarge request: attributes off, scrolling over the whole
// terminal, cleared, cursor home.
constexpr std::string_view SMALL_SETUP_SEQUENCE = "\x1b[0m\x1b[r\x1b[2J\x1b[H";

}  // namespace

// A failed write means the terminal is gone: nothing is left to show it on.
void FdOutput::write(std::string_view bytes) { write_all(fd_, bytes.data(), bytes.size()); }

int16_t TerminalScreen::set_video_mode(int16_t mode) {
    if (mode != TEXT_MODE_80X25) return 0;
    const int16_t rows = cells_.set_video_mode(mode);
    active_ = true;
    start_over();
    return rows;
}

void TerminalScreen::start_over() {
    // When the sink gives no size, the last known one stays, at first 80x25.
    if (const std::optional<TerminalSize> size = sink_.size()) terminal_ = *size;
    // The terminal is about to be cleared, so the renderer's copy of the shown cells no longer
    // holds.
    renderer_.invalidate();
    line_below_shown_ = false;
    if (!fits_screen(terminal_)) {
        std::string request(SMALL_SETUP_SEQUENCE);
        request += ENLARGE_REQUEST;
        request += " (now " + std::to_string(terminal_.columns) + "x" + std::to_string(terminal_.rows) + ")";
        sink_.write(request);
        return;
    }
    sink_.write(SCREEN_SETUP_SEQUENCE);
}

void TerminalScreen::show_cursor(int16_t on) { cells_.show_cursor(on); }

void TerminalScreen::set_text_position(int16_t row, int16_t column) { cells_.set_text_position(row, column); }

TextPosition TerminalScreen::get_text_position() const { return cells_.get_text_position(); }

void TerminalScreen::put_text(std::string_view text) { cells_.put_text(text); }

void TerminalScreen::set_text_color(int16_t color) { cells_.set_text_color(color); }

void TerminalScreen::set_background_color(int32_t color) { cells_.set_background_color(color); }

void TerminalScreen::clear_screen(int16_t area) { cells_.clear_screen(area); }

void TerminalScreen::console_write(std::string_view text) { cells_.console_write(text); }

void TerminalScreen::flush() {
    // Taken even while inactive: a resize noted before the mode is set needs no second redraw, as
    // set_video_mode reads the size itself.
    const bool resized = take_terminal_resize();
    if (!active_) return;
    if (resized) start_over();
    // The cells still take changes meanwhile; start_over has invalidated the renderer, so they all
    // appear once the terminal fits.
    if (!fits_screen(terminal_)) return;
    pending_.clear();
    if (!line_below_shown_ && !line_below_.empty() && terminal_.rows > SCREEN_ROWS) {
        pending_ += "\x1b[" + std::to_string(SCREEN_ROWS + 1) + ";1H\x1b[0m";
        pending_ += line_below_;
        // Erases what a longer earlier line left to the right.
        pending_ += "\x1b[K";
        renderer_.forget_cursor_and_colors();
    }
    line_below_shown_ = true;
    renderer_.render(cells_, pending_);
    if (!pending_.empty()) sink_.write(pending_);
}

void TerminalScreen::set_title(std::string_view title) {
    if (active_) sink_.write(title_sequence(title));
}

void TerminalScreen::set_line_below(std::string_view line) {
    // An unchanged line is not sent again.
    if (line == line_below_) return;
    line_below_ = line;
    line_below_shown_ = false;
}

TerminalScreen& terminal_screen() {
    static FdOutput& output = *new FdOutput(STDOUT_FILENO);
    static TerminalScreen& screen = *new TerminalScreen(output, terminal_style_from_environment());
    return screen;
}

}  // namespace zarn::host
