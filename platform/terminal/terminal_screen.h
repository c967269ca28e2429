// The 80x25 text screen shown on a real terminal. The cells live in a
// CellScreen, which holds every screen rule; the terminal is brought up to
// date on flush, with only the changed cells, in one write. The terminal
// itself (raw keys, its restore on every way out) is the terminal session's,
// started and ended by the program's main (terminal_session.h).
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/terminal/terminal_renderer.h"
#include "platform/terminal/terminal_resize.h"
#include "platform/terminal/terminal_style.h"
#include "screen/cell_screen.h"
#include "screen/text_screen.h"

namespace zarn::host {

// Where the terminal's bytes go: each call is one write.
class OutputSink {
public:
    virtual ~OutputSink() = default;
    virtual void write(std::string_view bytes) = 0;
    // The size of the terminal behind it; none when not known (then the
    // screen takes it to be 80x25).
    virtual std::optional<TerminalSize> size() const { return std::nullopt; }
};

// A file descriptor as an OutputSink: one write() call, repeated only for
// what a partial write left over.
class FdOutput : public OutputSink {
public:
    explicit FdOutput(int fd) : fd_(fd) {}
    void write(std::string_view bytes) override;
    std::optional<TerminalSize> size() const override { return screen_terminal_size(fd_); }

private:
    int fd_;
};

class TerminalScreen : public TextScreen {
public:
    // A screen drawn through `sink` in `style`; it writes nothing before
    // set_video_mode(TEXT_MODE_80X25).
    TerminalScreen(OutputSink& sink, TerminalStyle style) : renderer_(style), sink_(sink) {}
    TerminalScreen(const TerminalScreen&) = delete;
    TerminalScreen& operator=(const TerminalScreen&) = delete;

    // TEXT_MODE_80X25 also clears the terminal, confines its scrolling to
    // rows 1-25 and shows the cursor at (1, 1). Other modes fail (0) and
    // change nothing.
    // On a terminal smaller than 80x25 it shows the enlarge request instead
    // (see flush).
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
    // nothing changed, or before set_video_mode(TEXT_MODE_80X25). After the
    // terminal was resized (take_terminal_resize) the whole screen is drawn again, set-up
    // and scroll region included; while the terminal is smaller than 80x25
    // it shows only ENLARGE_REQUEST and its size, and flushes send nothing
    // until a resize makes it big enough.
    void flush();

    // Sets the terminal's window title (once the screen is set up).
    void set_title(std::string_view title);

    // The line shown on row 26, below the screen and outside its scroll
    // region, when the terminal has more than 25 rows (the disk changer's
    // state). Shown at the next flush.
    void set_line_below(std::string_view line);

    // True while the terminal shows the enlarge request in place of the
    // screen (as of the last flush).
    bool asks_to_enlarge() const { return active_ && !fits_screen(terminal_); }

    const CellScreen& cells() const { return cells_; }

private:
    // Draws everything again from a cleared terminal of the size the sink
    // has now.
    void start_over();

    CellScreen cells_;
    TerminalRenderer renderer_;
    OutputSink& sink_;
    bool active_ = false;
    TerminalSize terminal_{SCREEN_COLUMNS, SCREEN_ROWS};
    std::string line_below_;
    bool line_below_shown_ = false;
    std::string pending_;
};

// What a terminal smaller than 80x25 shows, followed by " (now COLUMNSxROWS)".
inline constexpr char ENLARGE_REQUEST[] = "Please enlarge the terminal to at least 80x25";

// The process's screen on standard output, in the style the environment
// announces. It is never destroyed, so a session's last flush at the end of
// the process can always reach it.
TerminalScreen& terminal_screen();

}  // namespace zarn::host
