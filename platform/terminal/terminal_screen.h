// The 80x25 text screen shown on a real terminal. The cells live in a
// CellScreen, which holds every screen rule; the terminal is brought up to
// date on flush, with only the changed cells, in one write. The terminal
// itself (raw keys, its restore on every way out) is the terminal session's,
// started and ended by the program's main (terminal_session.h).
#pragma once

#include <string>
#include <string_view>

#include "platform/terminal/terminal_renderer.h"
#include "platform/terminal/terminal_style.h"
#include "screen/cell_screen.h"
#include "screen/text_screen.h"

namespace zarn::host {

// Where the terminal's bytes go: each call is one write.
class OutputSink {
public:
    virtual ~OutputSink() = default;
    virtual void write(std::string_view bytes) = 0;
};

// A file descriptor as an OutputSink: one write() call, repeated only for
// what a partial write left over.
class FdOutput : public OutputSink {
public:
    explicit FdOutput(int fd) : fd_(fd) {}
    void write(std::string_view bytes) override;

private:
    int fd_;
};

class TerminalScreen : public TextScreen {
public:
    // A screen drawn through `sink` in `style`; it writes nothing before
    // set_video_mode(3).
    TerminalScreen(OutputSink& sink, TerminalStyle style) : renderer_(style), sink_(sink) {}
    TerminalScreen(const TerminalScreen&) = delete;
    TerminalScreen& operator=(const TerminalScreen&) = delete;

    // Mode 3 also clears the terminal, confines its scrolling to rows 1-25
    // and shows the cursor at (1, 1). Other modes fail (0) and change nothing.
    int16_t set_video_mode(int16_t mode) override;
    void show_cursor(int16_t on) override;
    void set_text_position(int16_t row, int16_t column) override;
    TextPosition get_text_position() const override;
    void put_text(std::string_view text) override;
    void set_text_color(int16_t color) override;
    void set_background_color(int32_t color) override;
    void clear_screen(int16_t area) override;

    // Teletype output from the cursor, as DOS console output (see
    // CellScreen::console_write). Shown at the next flush.
    void console_write(std::string_view text);

    // Sends what changed since the last flush, in one write; nothing when
    // nothing changed, or before set_video_mode(3).
    void flush();

    // Sets the terminal's window title (once the screen is set up).
    void set_title(std::string_view title);

    const CellScreen& cells() const { return cells_; }

private:
    CellScreen cells_;
    TerminalRenderer renderer_;
    OutputSink& sink_;
    bool active_ = false;
    std::string pending_;
};

// The process's screen on standard output, in the style the environment
// announces. It is never destroyed, so a session's last flush at the end of
// the process can always reach it.
TerminalScreen& terminal_screen();

}  // namespace zarn::host
