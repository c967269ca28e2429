// A program run in a real terminal emulator: one tmux server on a socket of
// its own with one pane (80x25 unless asked otherwise). The pane runs the
// program through a small wrapper that notes `stty -a` before and after and
// the exit status, then keeps the pane open so that what the program left
// stays readable.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tests/support/run_program.h"
#include "tests/support/temp_dir.h"

namespace zarn::test {

// Whether tmux can be run.
bool tmux_available();

// Colours as the pane has them: ANSI numbers 0-15 (30-37 and 90-97 give
// 0-15, 40-47 and 100-107 likewise), 256 + a 256-colour index, 512 + RGB,
// DEFAULT_COLOUR when none was set.
inline constexpr int DEFAULT_COLOUR = -1;
inline constexpr int ANSI_BLACK = 0;
inline constexpr int ANSI_BLUE = 4;
inline constexpr int ANSI_BRIGHT_WHITE = 15;

struct Cell {
    std::string glyph;  // the cell's character as UTF-8
    int fg = DEFAULT_COLOUR;
    int bg = DEFAULT_COLOUR;
};

// The pane's rows of 80 cells (25 unless it was made taller), read from
// `capture-pane -p -e -N`.
class PaneScreen {
public:
    explicit PaneScreen(std::string_view capture);

    // 1-based row and column; a cell off the pane is an empty one.
    const Cell& at(int row, int column) const;
    // The glyphs of `count` cells from (row, column).
    std::string text(int row, int column, int count) const;
    std::string row_text(int row) const { return text(row, 1, COLUMNS); }
    // All rows (at least 25), one line each, for failure messages.
    std::string dump() const;

    static constexpr int ROWS = 25;
    static constexpr int COLUMNS = 80;

private:
    std::vector<std::vector<Cell>> rows_;
    Cell empty_;
};

// The cells of one row of a capture with escapes as (character, in the
// line-drawing set): tmux keeps line-drawing cells as such and marks them
// with SO and SI. Escape sequences are left out; `row` counts from 1.
std::vector<std::pair<char, bool>> line_drawing_cells(std::string_view capture, int row);

// The pane's size and what it announces in COLORTERM ("": nothing, the 16
// ANSI colours; "truecolor"). The pane's locale is C.UTF-8.
struct PaneOptions {
    int columns = 80;
    int rows = 25;
    std::string colorterm;
};

class TmuxPane {
public:
    // Starts `command` (argv) in a fresh pane, with `dir` as its working
    // directory. `name` goes into the socket name.
    TmuxPane(const std::string& name, const std::vector<std::string>& command, const std::string& dir,
             const PaneOptions& options = {});
    ~TmuxPane();
    TmuxPane(const TmuxPane&) = delete;
    TmuxPane& operator=(const TmuxPane&) = delete;

    bool started() const { return started_; }

    // What the pane shows: plain text; with the escape sequences of its
    // attributes and character sets; with wrapped lines joined; as cells with
    // colours.
    std::string capture();
    std::string capture_with_escapes();
    std::string capture_joined();
    PaneScreen screen();
    // The pane's text with its scrollback.
    std::string history();
    // A tmux format, such as "#{cursor_flag}" or "#{pane_title}".
    std::string display(const std::string& format);

    void send_keys(const std::string& key);                // a tmux key name, such as "Enter" or "C-c"
    void send_text(const std::string& text);               // literal characters
    void send_bytes(const std::vector<std::string>& hex);  // raw bytes, e.g. {"1b", "5b"}
    void send_ctrl_f4();                                   // ESC [ 1 ; 5 S, the disk swap key
    void send_ctrl_backslash();                            // 0x1C, the second disk swap key
    // The window (and its pane) made `columns` x `rows`; the program gets
    // SIGWINCH.
    void resize(int columns, int rows);

    // Polls (every 50 ms) until `ready` holds or `limit` has passed.
    static bool poll(const std::function<bool()>& ready, std::chrono::milliseconds limit);
    bool wait_for_text(const std::string& text, std::chrono::milliseconds limit = DEFAULT_WAIT);
    // The exit status the wrapper noted, or -1 when it did not come in time.
    int wait_for_status(std::chrono::milliseconds limit = DEFAULT_WAIT);
    std::string stty_before() const;
    std::string stty_after() const;

    static constexpr std::chrono::milliseconds DEFAULT_WAIT{10000};

private:
    RunResult tmux(std::vector<std::string> args);

    TempDir notes_;  // the wrapper's own directory
    std::string socket_;
    std::string socket_path_;
    bool started_ = false;
};

}  // namespace zarn::test
