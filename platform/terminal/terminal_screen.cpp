#include "platform/terminal/terminal_screen.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <sys/ioctl.h>
#include <unistd.h>

#include "platform/files/posix_files.h"
#include "platform/terminal/terminal_session.h"
#include "platform/terminal/terminal_title.h"

namespace zarn::host {
namespace {

// Attributes off, clear in the default colours, scrolling confined to the
// 25 rows, cursor home.
constexpr std::string_view SCREEN_SETUP_SEQUENCE = "\x1b[0m\x1b[2J\x1b[1;25r\x1b[H";

// The screen that took over the terminal, for the last flush at exit.
TerminalScreen* screen_in_charge = nullptr;

void flush_screen_in_charge() {
    if (screen_in_charge != nullptr) screen_in_charge->flush();
}

}  // namespace

// A failed write means the terminal is gone: nothing is left to show it on.
void FdOutput::write(std::string_view bytes) { write_all(fd_, bytes.data(), bytes.size()); }

bool terminal_fits_screen(int fd) {
    winsize size{};
    if (!isatty(fd) || ioctl(fd, TIOCGWINSZ, &size) != 0) return false;
    return size.ws_col >= SCREEN_COLUMNS && size.ws_row >= SCREEN_ROWS;
}

TerminalScreen::TerminalScreen(OutputSink& sink, TerminalStyle style, bool take_over_terminal)
    : renderer_(style), sink_(sink), take_over_(take_over_terminal) {}

TerminalScreen::~TerminalScreen() {
    if (screen_in_charge == this) {
        flush();
        restore_terminal();
        screen_in_charge = nullptr;
        set_exit_flush(nullptr);
    }
}

bool TerminalScreen::showing() const {
    // A taken-over terminal that has been restored is the user's again.
    return active_ && (!take_over_ || (screen_in_charge == this && screen_taken()));
}

int16_t TerminalScreen::set_video_mode(int16_t mode) {
    if (mode != 3) return 0;
    if (take_over_ && screen_in_charge != this) {
        if (!terminal_fits_screen(STDOUT_FILENO)) {
            std::fprintf(stderr, "%s: needs a terminal of at least 80x25\n", program_invocation_short_name);
            std::exit(1);
        }
        install_restore_handlers();
        enter_raw_input(STDIN_FILENO);
        take_screen(STDOUT_FILENO);
        screen_in_charge = this;
        set_exit_flush(flush_screen_in_charge);
    }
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
    if (!showing()) return;
    pending_.clear();
    renderer_.render(cells_, pending_);
    if (!pending_.empty()) sink_.write(pending_);
}

void TerminalScreen::set_title(std::string_view title) {
    if (showing()) sink_.write(title_sequence(title));
}

TerminalScreen& terminal_screen() {
    static FdOutput output(STDOUT_FILENO);
    static TerminalScreen screen(output, terminal_style_from_environment(), true);
    return screen;
}

}  // namespace zarn::host
