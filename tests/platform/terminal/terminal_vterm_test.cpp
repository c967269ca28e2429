// The installer's screens as terminals of many types show them: the real
// `dos ... install` runs on a pseudo-terminal of 80x25 with TERM and the
// locale set, and every byte it writes goes into libvterm, a terminal
// emulator; its cells are then read one by one. The opening screen and the
// drive screen of each terminal type and locale are compared with the same
// screens on xterm-256color in a UTF-8 locale: the same text in the same
// cells, a frame wherever that one has a frame, and no cell that is not a
// readable glyph (no stray escape, padding or byte of another encoding).
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vterm.h>

#include <cctype>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

#include "base/to_index.h"
#include "tests/support/temp_dir.h"

extern char** environ;

namespace zarn::test {
namespace {

const std::string DOS = DOS_PATH;

constexpr int ROWS = 25;
constexpr int COLUMNS = 80;

constexpr char OPENING_TEXT[] = "Press any key to continue or ESC to quit.";
constexpr char DRIVE_TEXT[] = "To continue, select an available drive.";

// The cells of a screen: one code point each (0 for an empty cell).
using Cells = std::vector<std::vector<uint32_t>>;

std::string utf8(uint32_t c) {
    std::string out;
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xc0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3f));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xe0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3f));
        out += static_cast<char>(0x80 | (c & 0x3f));
    } else {
        out += static_cast<char>(0xf0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3f));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3f));
        out += static_cast<char>(0x80 | (c & 0x3f));
    }
    return out;
}

std::string dump(const Cells& cells) {
    std::string out;
    for (const auto& row : cells) {
        for (const uint32_t c : row) out += c == 0 ? " " : c < 0x20 || c == 0x7f ? "?" : utf8(c);
        out += "\n";
    }
    return out;
}

bool frame(uint32_t c) { return c >= 0x2500 && c <= 0x257f; }
bool digit(uint32_t c) { return c >= '0' && c <= '9'; }
bool ascii_text(uint32_t c) { return c > 0x20 && c < 0x7f; }
// A cell a person can read: empty, a space, or a printable character; not a
// control character and not the replacement character a terminal shows for
// bytes that are no UTF-8.
bool readable(uint32_t c) { return c == 0 || c == 0x20 || ascii_text(c) || (c >= 0xa0 && c != 0xfffd); }

// A terminal emulator of 80x25 fed the program's output.
class Emulator {
public:
    Emulator() : vt_(vterm_new(ROWS, COLUMNS)) {
        vterm_set_utf8(vt_, 1);
        screen_ = vterm_obtain_screen(vt_);
        vterm_screen_reset(screen_, 1);
    }
    ~Emulator() { vterm_free(vt_); }
    Emulator(const Emulator&) = delete;
    Emulator& operator=(const Emulator&) = delete;

    void feed(const char* bytes, size_t n) { vterm_input_write(vt_, bytes, n); }

    Cells cells() const {
        Cells all(ROWS, std::vector<uint32_t>(COLUMNS, 0));
        for (int r = 0; r < ROWS; ++r) {
            for (int c = 0; c < COLUMNS; ++c) {
                VTermScreenCell cell{};
                vterm_screen_get_cell(screen_, VTermPos{r, c}, &cell);
                all[to_index(r)][to_index(c)] = cell.chars[0];
            }
        }
        return all;
    }

    bool shows(const std::string& text) const { return dump(cells()).find(text) != std::string::npos; }

private:
    VTerm* vt_;
    VTermScreen* screen_;
};

// The installer under dos on a pseudo-terminal of 80x25, its output fed to
// an Emulator. The environment is this process's, with TERM and the locale
// as given and nothing that would change the style (COLORTERM,
// ZARN_CODE_PAGE) or the size (LINES, COLUMNS).
class InstallerOnPty {
public:
    InstallerOnPty(const std::string& term, const std::string& locale, const TempDir& drives) {
        std::vector<std::string> env;
        for (char** e = environ; *e != nullptr; ++e) {
            const std::string entry = *e;
            const std::string name = entry.substr(0, entry.find('='));
            if (name == "TERM" || name == "COLORTERM" || name == "ZARN_CODE_PAGE" || name == "LINES" ||
                name == "COLUMNS" || name == "ZARN_TITLE_SAVED" || name.rfind("LC_", 0) == 0 || name == "LANG" ||
                name == "LANGUAGE")
                continue;
            env.push_back(entry);
        }
        env.push_back("TERM=" + term);
        env.push_back("LC_ALL=" + locale);
        const std::vector<std::string> argv = {
            DOS, "--mount", "A=" + drives.at("a"), "--mount", "C=" + drives.at("c"), "--drive", "A", "install"};
        std::vector<char*> envp;
        for (std::string& e : env) envp.push_back(e.data());
        envp.push_back(nullptr);
        std::vector<char*> args;
        for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);

        winsize size{};
        size.ws_row = ROWS;
        size.ws_col = COLUMNS;
        pid_ = forkpty(&master_, nullptr, nullptr, &size);
        if (pid_ == 0) {
            execve(args[0], args.data(), envp.data());
            _exit(127);
        }
    }
    ~InstallerOnPty() {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        if (master_ >= 0) close(master_);
    }
    InstallerOnPty(const InstallerOnPty&) = delete;
    InstallerOnPty& operator=(const InstallerOnPty&) = delete;

    bool started() const { return pid_ > 0 && master_ >= 0; }

    // Reads the program's output until the emulator shows `text` and then
    // nothing more comes for a moment (the screen is complete), or the time
    // runs out.
    bool wait_for(const std::string& text, std::chrono::milliseconds limit = std::chrono::seconds(20)) {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < end) {
            const bool shown = emulator_.shows(text);
            if (!read_some(shown ? 300 : 50)) {
                if (shown) return true;
            }
        }
        return false;
    }

    void type(const std::string& keys) {
        ASSERT_EQ(write(master_, keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
    }

    // Reads until the program has closed the terminal, then its status.
    int wait_for_end() {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (std::chrono::steady_clock::now() < end && read_some(100) != closed) {}
        int status = 0;
        if (waitpid(pid_, &status, 0) != pid_) return -1;
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }

    Cells cells() const { return emulator_.cells(); }
    const std::string& output() const { return output_; }

private:
    static constexpr int closed = -1;

    // Bytes read within `wait_ms` (fed to the emulator): their count, 0 when
    // none came, `closed` when the terminal has no writer any more.
    int read_some(int wait_ms) {
        pollfd p{master_, POLLIN, 0};
        const int ready = poll(&p, 1, wait_ms);
        if (ready == 0) return 0;
        if (ready < 0) return errno == EINTR ? 0 : closed;
        char chunk[4096];
        const ssize_t n = read(master_, chunk, sizeof chunk);
        if (n <= 0) return closed;
        emulator_.feed(chunk, static_cast<size_t>(n));
        output_.append(chunk, static_cast<size_t>(n));
        return static_cast<int>(n);
    }

    Emulator emulator_;
    std::string output_;
    pid_t pid_ = -1;
    int master_ = -1;
};

struct Screens {
    Cells opening;
    Cells drives;
    std::string output;
};

// The opening and drive screens of the installer on terminal type `term`
// in `locale`; ESC on the drive screen then ends it.
Screens screens_of(const std::string& term, const std::string& locale) {
    TempDir drives;
    mkdir(drives.at("a").c_str(), 0755);
    mkdir(drives.at("c").c_str(), 0755);
    InstallerOnPty installer(term, locale, drives);
    Screens screens;
    EXPECT_TRUE(installer.started());
    if (!installer.started()) return screens;
    EXPECT_TRUE(installer.wait_for(OPENING_TEXT)) << dump(installer.cells());
    screens.opening = installer.cells();
    installer.type("x");
    EXPECT_TRUE(installer.wait_for(DRIVE_TEXT)) << dump(installer.cells());
    screens.drives = installer.cells();
    installer.type("\x1b");
    EXPECT_EQ(installer.wait_for_end(), 0);
    screens.output = installer.output();
    return screens;
}

// The screens on xterm-256color in a UTF-8 locale, the terminal type and
// locale the installer's glyphs are drawn for: the reference for all others.
const Screens& reference() {
    static const Screens screens = screens_of("xterm-256color", "C.UTF-8");
    return screens;
}

// `shown` against `wanted` cell by cell: printable ASCII is the same
// character (digits may differ: free space changes between the two runs), a
// frame is a frame (a double line may be drawn single where the terminal
// has only single lines), and every cell is readable.
void expect_same_screen(const Cells& shown, const Cells& wanted, const std::string& what) {
    ASSERT_EQ(shown.size(), static_cast<size_t>(ROWS));
    ASSERT_EQ(wanted.size(), static_cast<size_t>(ROWS));
    int wrong = 0;
    for (size_t r = 0; r < shown.size() && wrong < 5; ++r) {
        for (size_t c = 0; c < shown[r].size() && wrong < 5; ++c) {
            const uint32_t got = shown[r][c];
            const uint32_t want = wanted[r][c];
            bool right = readable(got);
            if (digit(want)) right = right && digit(got);
            else if (ascii_text(want)) right = right && got == want;
            else if (frame(want)) right = right && frame(got);
            if (!right) {
                ++wrong;
                ADD_FAILURE() << what << ": row " << r + 1 << ", column " << c + 1 << " shows U+" << std::hex << got
                              << ", wanted like U+" << want << std::dec << "\n"
                              << dump(shown);
            }
        }
    }
}

// Whether `cells` hold the four corners of a single-line frame.
bool has_frame_corners(const Cells& cells) {
    const std::string shown = dump(cells);
    for (const char* corner : {"\u250c", "\u2510", "\u2514", "\u2518"})
        if (shown.find(corner) == std::string::npos) return false;
    return true;
}

TEST(InstallerScreensInAnEmulator, ReferenceHasFramesAndText) {
    const Screens& ref = reference();
    ASSERT_FALSE(ref.opening.empty());
    ASSERT_FALSE(ref.drives.empty());
    EXPECT_TRUE(has_frame_corners(ref.opening)) << dump(ref.opening);
    EXPECT_TRUE(has_frame_corners(ref.drives)) << dump(ref.drives);
    EXPECT_NE(dump(ref.opening).find(OPENING_TEXT), std::string::npos);
    EXPECT_NE(dump(ref.drives).find(DRIVE_TEXT), std::string::npos);
}

class TerminalTypeAndLocale : public ::testing::TestWithParam<std::tuple<std::string, std::string>> {};

TEST_P(TerminalTypeAndLocale, OpeningAndDriveScreensReadAsOnTheReference) {
    const auto [term, locale] = GetParam();
    const Screens& ref = reference();
    ASSERT_FALSE(ref.opening.empty());
    const Screens screens = screens_of(term, locale);
    if (screens.opening.empty() || screens.drives.empty()) return;  // already failed
    const std::string what = "TERM=" + term + " LC_ALL=" + locale;
    expect_same_screen(screens.opening, ref.opening, what + ", opening screen");
    expect_same_screen(screens.drives, ref.drives, what + ", drive screen");
    // Terminfo's padding is never sent.
    EXPECT_EQ(screens.output.find("$<"), std::string::npos) << what;
}

std::string case_name(const ::testing::TestParamInfo<TerminalTypeAndLocale::ParamType>& info) {
    std::string name = std::get<0>(info.param) + "_" + std::get<1>(info.param);
    for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    return name;
}

INSTANTIATE_TEST_SUITE_P(
    Matrix, TerminalTypeAndLocale,
    ::testing::Combine(::testing::Values(std::string("xterm"), std::string("xterm-256color"), std::string("screen"),
                                         std::string("tmux-256color"), std::string("linux"), std::string("vt100"),
                                         std::string("vt220"), std::string("rxvt-unicode"), std::string("wsvt25")),
                       ::testing::Values(std::string("C.UTF-8"), std::string("C"))),
    case_name);

}  // namespace
}  // namespace zarn::test
