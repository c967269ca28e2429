/*
 * Drives a program inside a private tmux server and turns what tmux captures into cells that tests
 * can compare. The constructor writes the wrapper script and starts the session; later operations
 * on the pane run a separate tmux client through run_program against the same socket, and the
 * destructor kills the server. The exit status and terminal settings come back through files in
 * the notes directory. PaneScreen and line_drawing_cells only parse captured text and need no
 * server.
 */
#include "tests/support/tmux_pane.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <sstream>
#include <thread>

#include "tests/support/test_files.h"

namespace zarn::test {

namespace {

// 'word' for sh, with every ' written as '\''.
std::string shell_quoted(const std::string& word) {
    // For example, it's becomes 'it'\''s': the quoting closes, an escaped quote follows, and the
    // quoting opens again.
    std::string quoted = "'";
    for (char c : word) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

// Reads the length of a UTF-8 sequence from its first byte: 0xE2 (1110 0010) gives 3. A stray
// continuation byte counts as 1, so the caller still moves forward.
size_t utf8_length(unsigned char lead) {
    if (lead < 0x80) return 1;
    if ((lead & 0xE0) == 0xC0) return 2;
    if ((lead & 0xF0) == 0xE0) return 3;
    if ((lead & 0xF8) == 0xF0) return 4;
    return 1;
}

// Applies one SGR sequence's parameters ("97;44", "0", "38;5;12") to the
// current colours.
void apply_sgr(std::string_view params, int& fg, int& bg) {
    std::vector<int> numbers;
    std::stringstream fields{std::string(params)};
    for (std::string field; std::getline(fields, field, ';');)
        numbers.push_back(field.empty() ? 0 : std::atoi(field.c_str()));
    // A bare ESC [ m has no fields and means the same as 0, a reset.
    if (numbers.empty()) numbers.push_back(0);
    for (size_t i = 0; i < numbers.size(); ++i) {
        const int n = numbers[i];
        if (n == 0) {
            fg = bg = DEFAULT_COLOUR;
        } else if (n >= 30 && n <= 37) {
            fg = n - 30;
        } else if (n >= 90 && n <= 97) {
            // The bright colours follow the eight plain ones: 97 becomes 15.
            fg = n - 90 + 8;
        } else if (n == 39) {
            fg = DEFAULT_COLOUR;
        } else if (n >= 40 && n <= 47) {
            bg = n - 40;
        } else if (n >= 100 && n <= 107) {
            bg = n - 100 + 8;
        } else if (n == 49) {
            bg = DEFAULT_COLOUR;
        } else if ((n == 38 || n == 48) && i + 1 < numbers.size()) {
            // 38;5;12 gives 256 + 12 = 268, and 38;2;1;2;3 gives 512 + 65536 + 512 + 3 = 66563, so
            // the ranges never meet the ANSI numbers. Advancing `i` keeps the arguments from being
            // read as codes of their own. A form cut short leaves the default colour.
            int colour = DEFAULT_COLOUR;
            if (numbers[i + 1] == 5 && i + 2 < numbers.size()) {
                colour = 256 + numbers[i + 2];
                i += 2;
            } else if (numbers[i + 1] == 2 && i + 4 < numbers.size()) {
                colour = 512 + (numbers[i + 2] << 16) + (numbers[i + 3] << 8) + numbers[i + 4];
                i += 4;
            }
            (n == 38 ? fg : bg) = colour;
        }
    }
}

}  // namespace

bool tmux_available() { return run_program({.argv = {"tmux", "-V"}}).status == 0; }

std::vector<std::pair<char, bool>> line_drawing_cells(std::string_view capture, int row) {
    // tmux writes SO and SI only where the set changes, so a row can begin
    // in the set that the row above left on: the state runs on from the top.
    std::vector<std::pair<char, bool>> cells;
    bool in_set = false;
    int at_row = 1;
    for (size_t i = 0; i < capture.size() && at_row <= row; ++i) {
        const char c = capture[i];
        if (c == '\n') {
            ++at_row;
        } else if (c == '\x0e') {
            in_set = true;
        } else if (c == '\x0f') {
            in_set = false;
        } else if (c == '\x1b') {
            // ESC, then parameters up to the final byte (0x40-0x7E, '[' aside).
            while (i + 1 < capture.size() &&
                   !(capture[i + 1] >= 0x40 && capture[i + 1] <= 0x7E && capture[i + 1] != '['))
                ++i;
            // In ESC [ 1 m the inner loop stops on '1', this step lands on 'm', and the outer
            // loop's increment moves past it.
            ++i;
        } else if (at_row == row) {
            // There is one entry per byte, so a multi-byte UTF-8 character gives several.
            cells.emplace_back(c, in_set);
        }
    }
    return cells;
}

// The colours are kept across line feeds, so a row starts with those the row above ended in.
// Control sequences that do not end in 'm' are skipped without making a cell.
PaneScreen::PaneScreen(std::string_view capture) {
    int fg = DEFAULT_COLOUR;
    int bg = DEFAULT_COLOUR;
    rows_.emplace_back();
    size_t i = 0;
    while (i < capture.size()) {
        const char c = capture[i];
        if (c == '\n') {
            rows_.emplace_back();
            ++i;
        } else if (c == '\x1b' && i + 1 < capture.size() && capture[i + 1] == '[') {
            size_t end = i + 2;
            while (end < capture.size() && (capture[end] < 0x40 || capture[end] > 0x7E)) ++end;
            if (end < capture.size() && capture[end] == 'm') apply_sgr(capture.substr(i + 2, end - i - 2), fg, bg);
            // For an unfinished sequence `end` is the capture's size, so this also ends the loop.
            i = end + 1;
        } else {
            // The length is capped so that a character cut off at the end of the capture stays
            // within it.
            const size_t length = std::min(utf8_length(static_cast<unsigned char>(c)), capture.size() - i);
            rows_.back().push_back(Cell{std::string(capture.substr(i, length)), fg, bg});
            i += length;
        }
    }
}

// The reference points into this object, so the PaneScreen must be kept for as long as the cell is
// used.
const Cell& PaneScreen::at(int row, int column) const {
    if (row < 1 || column < 1 || static_cast<size_t>(row) > rows_.size()) return empty_;
    const std::vector<Cell>& cells = rows_[static_cast<size_t>(row - 1)];
    if (static_cast<size_t>(column) > cells.size()) return empty_;
    return cells[static_cast<size_t>(column - 1)];
}

std::string PaneScreen::text(int row, int column, int count) const {
    std::string out;
    for (int k = 0; k < count; ++k) {
        const std::string& glyph = at(row, column + k).glyph;
        // Cells beyond the end of a short row become spaces, so the columns after them still line
        // up.
        out += glyph.empty() ? " " : glyph;
    }
    return out;
}

std::string PaneScreen::dump() const {
    std::string out;
    // Every row captured, at least the screen's 25 (a capture ends with a
    // line feed, so its last row is empty).
    const int rows = std::max(ROWS, static_cast<int>(rows_.size()) - 1);
    for (int row = 1; row <= rows; ++row) out += row_text(row) + "\n";
    return out;
}

TmuxPane::TmuxPane(const std::string& name, const std::vector<std::string>& command, const std::string& dir,
                   const PaneOptions& options) {
    // The process id keeps parallel test processes apart, and the counter keeps apart panes of the
    // same name within one process.
    static std::atomic<int> serial{0};
    socket_ = "zarn-e2e-" + name + "-" + std::to_string(getpid()) + "-" + std::to_string(serial++);
    // The status is written under another name and renamed last. Once "status" exists it is
    // therefore complete, and so is the `stty -a` output taken after the program.
    write_file(notes_.at("run.sh"), "stty -a > '" + notes_.at("before") + "'\n" + "\"$@\"\n" + "echo $? > '" +
                                        notes_.at("status.part") + "'\n" + "stty -a > '" + notes_.at("after") + "'\n" +
                                        "mv '" + notes_.at("status.part") + "' '" + notes_.at("status") + "'\n" +
                                        "exec sleep 600\n");
    // tmux passes this line to a shell, so each word is quoted; the script then runs its arguments
    // unchanged as "$@".
    std::string line = "sh " + shell_quoted(notes_.at("run.sh"));
    for (const std::string& word : command) line += " " + shell_quoted(word);
    started_ = tmux({"new-session", "-d", "-x", std::to_string(options.columns), "-y", std::to_string(options.rows),
                     "-c", dir, "-e", "LC_ALL=C.UTF-8", "-e", "COLORTERM=" + options.colorterm, line})
                   .status == 0;
    // The path has to be asked for while the server runs, because the destructor needs it after
    // the server is gone.
    if (started_) socket_path_ = display("#{socket_path}");
}

TmuxPane::~TmuxPane() {
    tmux({"kill-server"});
    // The server leaves its socket file behind.
    if (!socket_path_.empty()) unlink(socket_path_.c_str());
}

RunResult TmuxPane::tmux(std::vector<std::string> args) {
    // The -L socket selects this pane's own server, and /dev/null as the configuration keeps the
    // user's settings out. TMUX, which is set when the tests themselves run inside tmux, is
    // removed for the client.
    args.insert(args.begin(), {"tmux", "-L", socket_, "-f", "/dev/null"});
    return run_program({.argv = args, .env = {"TMUX=", "LC_ALL=C.UTF-8"}});
}

std::string TmuxPane::capture() { return tmux({"capture-pane", "-p"}).out; }

std::string TmuxPane::capture_with_escapes() { return tmux({"capture-pane", "-p", "-e"}).out; }

std::string TmuxPane::capture_joined() { return tmux({"capture-pane", "-p", "-J"}).out; }

// -N keeps trailing spaces, so coloured blanks at the end of a row become cells too.
PaneScreen TmuxPane::screen() { return PaneScreen(tmux({"capture-pane", "-p", "-e", "-N"}).out); }

// "-" as start and end stretches the capture from the oldest scrollback line to the last visible
// one.
std::string TmuxPane::history() { return tmux({"capture-pane", "-p", "-S", "-", "-E", "-"}).out; }

std::string TmuxPane::display(const std::string& format) {
    std::string s = tmux({"display-message", "-p", format}).out;
    while (!s.empty() && s.back() == '\n') s.pop_back();
    return s;
}

void TmuxPane::send_keys(const std::string& key) { tmux({"send-keys", key}); }

// With -l tmux does not look up key names, so "Enter" is typed as five letters.
void TmuxPane::send_text(const std::string& text) { tmux({"send-keys", "-l", text}); }

void TmuxPane::send_bytes(const std::vector<std::string>& hex) {
    std::vector<std::string> args = {"send-keys", "-H"};
    args.insert(args.end(), hex.begin(), hex.end());
    tmux(args);
}

void TmuxPane::send_ctrl_f4() { send_bytes({"1b", "5b", "31", "3b", "35", "53"}); }

void TmuxPane::send_ctrl_backslash() { send_bytes({"1c"}); }

void TmuxPane::resize(int columns, int rows) {
    tmux({"resize-window", "-x", std::to_string(columns), "-y", std::to_string(rows)});
}

bool TmuxPane::poll(const std::function<bool()>& ready, std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        if (ready()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    // One more look after the deadline counts a condition that came true during the last sleep,
    // and gives a zero limit one check.
    return ready();
}

bool TmuxPane::wait_for_text(const std::string& text, std::chrono::milliseconds limit) {
    return poll([&] { return capture().find(text) != std::string::npos; }, limit);
}

int TmuxPane::wait_for_status(std::chrono::milliseconds limit) {
    const std::string path = notes_.at("status");
    if (!poll([&] { return access(path.c_str(), F_OK) == 0; }, limit)) return -1;
    return std::atoi(read_file(path).value_or("").c_str());
}

std::string TmuxPane::stty_before() const { return read_file(notes_.at("before")).value_or(""); }

// Complete once wait_for_status has returned the noted status; empty while the file does not
// exist.
std::string TmuxPane::stty_after() const { return read_file(notes_.at("after")).value_or(""); }

}  // namespace zarn::test
