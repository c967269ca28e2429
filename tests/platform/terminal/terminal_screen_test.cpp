/*
 * Drives a TerminalScreen that writes to a recording sink, then checks the bytes each flush sends.
 * Short outputs are compared literally; whole screens are replayed into TerminalModel, a small
 * emulator whose cells and cursor must end up equal to the screen's own. A screen sends nothing
 * until set_video_mode(3), which writes the terminal setup at once, while drawing calls reach the
 * sink only through flush. Most screen tests therefore call start() first, so that the record
 * holds only what they caused. The remaining tests check the pure helpers behind the output:
 * colour sequences, narrow glyphs, terminfo data, style choice. The last one replays resizes by
 * raising SIGWINCH.
 */
#include "platform/terminal/terminal_screen.h"

#include <gtest/gtest.h>

#include <array>
#include <csignal>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "platform/terminal/cp437_narrow.h"
#include "platform/terminal/cp437_unicode.h"
#include "platform/terminal/terminal_capabilities.h"
#include "platform/terminal/terminal_renderer.h"
#include "platform/terminal/terminal_resize.h"
#include "platform/terminal/terminal_style.h"
#include "tests/support/recording_sink.h"

namespace zarn::test {
namespace {

using namespace zarn::host;

// Just enough of a terminal to check what the screen sends: cursor
// positioning, SGR colours (16 ANSI and 24-bit), cursor visibility, clear and
// scroll region (accepted), and glyphs as UTF-8 that are mapped back to code
// page 437. It starts filled with junk, so a cell the screen forgets to send
// shows.
class TerminalModel {
public:
    explicit TerminalModel(bool true_color) : true_color_(true_color) {
        // 99 lies outside the 0 to 15 colour range, so a junk cell cannot equal a real one even
        // where the screen holds a '#'.
        for (auto& c : cells_) c = Cell{'#', 99, 99};
        for (int b = 0; b < 256; ++b) glyph_byte_[cp437_to_unicode(static_cast<uint8_t>(b))] = static_cast<uint8_t>(b);
        // Bytes 0x00 and 0x20 both show as a blank, so the reverse map can give back only one of
        // them. This fixes it at 0x20, and expect_model_shows turns an expected byte 0 into a
        // space to match.
        glyph_byte_[U' '] = ' ';
    }

    // Walks the bytes once, handing each escape sequence or glyph to a helper that returns the
    // index just behind it. The ASSERT leaves only this function, so a caller goes on after a
    // failure unless it checks for one itself.
    void apply(const std::string& bytes) {
        std::size_t i = 0;
        while (i < bytes.size()) {
            const auto b = static_cast<uint8_t>(bytes[i]);
            if (b == 0x1B) {
                i = apply_sequence(bytes, i);
            } else {
                ASSERT_GE(b, 0x20) << "control byte " << int(b) << " sent as a glyph";
                i = apply_glyph(bytes, i);
            }
        }
    }

    const Cell& cell(int r, int c) const { return cells_[cell_index(r, c)]; }
    int row = 1;
    int column = 1;
    bool cursor_visible = true;

private:
    // Reads one CSI sequence: parameter characters up to the first byte from 0x40 to 0x7E, which
    // ends it and selects the action. Anything outside the few kinds handled here fails the test,
    // the erase-line sequence ending in K included, so new output from the screen may need a new
    // branch.
    std::size_t apply_sequence(const std::string& bytes, std::size_t i) {
        EXPECT_EQ(bytes[i + 1], '[') << "only CSI sequences expected";
        std::size_t j = i + 2;
        std::string params;
        while (j < bytes.size() && !(bytes[j] >= 0x40 && bytes[j] <= 0x7E)) params += bytes[j++];
        const char final_byte = bytes[j];
        std::vector<int> n;
        // The private "?25" is kept away from the number parser because std::stoi throws on '?'.
        // Other parameters are split at semicolons with an empty field read as 0: "5;10" gives {5,
        // 10}, and no parameters at all give {0}, which makes a bare "m" a reset.
        if (params != "?25") {
            std::size_t k = 0;
            while (k <= params.size()) {
                const std::size_t semi = params.find(';', k);
                const std::string field = params.substr(k, semi == std::string::npos ? std::string::npos : semi - k);
                n.push_back(field.empty() ? 0 : std::stoi(field));
                if (semi == std::string::npos) break;
                k = semi + 1;
            }
        }
        if (final_byte == 'H') {
            // Both numbers are required: a bare "\x1b[H" gives one field, and at(1) throws. The
            // setup write ends in that short form, so the tests replay only the writes that follow
            // it.
            row = n.at(0);
            column = n.at(1);
        } else if (final_byte == 'm') {
            apply_sgr(n);
        } else if (params == "?25" && (final_byte == 'h' || final_byte == 'l')) {
            cursor_visible = final_byte == 'h';
        } else if (final_byte == 'J' || final_byte == 'r') {
            // The cells are left alone, so clearing does not hide a cell that a later flush fails
            // to send.
            row = 1;
            column = 1;
        } else {
            ADD_FAILURE() << "unexpected sequence ending in " << final_byte;
        }
        return j + 1;
    }

    // Turns SGR codes back into VGA colour numbers and checks that they suit the model's colour
    // mode. The two number the dark colours differently, with red and blue swapped: "97;44" is 8 +
    // 7 = 15 for the text and ANSI 4, which is VGA 1, for the background. Bold (1) is not
    // accepted, so output in the eight-colour style cannot be replayed here.
    void apply_sgr(const std::vector<int>& n) {
        static const std::map<int, int> vga_of_ansi = {{0, 0}, {4, 1}, {2, 2}, {6, 3}, {1, 4}, {5, 5}, {3, 6}, {7, 7}};
        static const std::map<std::array<int, 3>, int> vga_of_rgb = {
            {{0, 0, 0}, 0},      {{0, 0, 170}, 1},     {{0, 170, 0}, 2},     {{0, 170, 170}, 3},
            {{170, 0, 0}, 4},    {{170, 0, 170}, 5},   {{170, 85, 0}, 6},    {{170, 170, 170}, 7},
            {{85, 85, 85}, 8},   {{85, 85, 255}, 9},   {{85, 255, 85}, 10},  {{85, 255, 255}, 11},
            {{255, 85, 85}, 12}, {{255, 85, 255}, 13}, {{255, 255, 85}, 14}, {{255, 255, 255}, 15}};
        for (std::size_t k = 0; k < n.size(); ++k) {
            const int v = n[k];
            if (v == 0) {
                // A reset leaves both colours at the junk value, so a glyph sent after it without
                // new colours fails the cell comparison instead of passing as grey on black.
                fg_ = bg_ = 99;
            } else if ((v == 38 || v == 48) && k + 4 < n.size() && n[k + 1] == 2) {
                EXPECT_TRUE(true_color_) << "24-bit colour in 16-colour mode";
                // The lookup throws for a colour outside the sixteen palette entries, so an
                // approximate shade is caught too.
                const int vga = vga_of_rgb.at({n[k + 2], n[k + 3], n[k + 4]});
                (v == 38 ? fg_ : bg_) = vga;
                // Skips the mode and the three components; the loop's own step then reaches the
                // next code. In "38;2;255;255;255;48;2;0;0;170" k goes from 0 to 5, where the
                // background starts.
                k += 4;
            } else if (v >= 30 && v <= 37) {
                EXPECT_FALSE(true_color_);
                fg_ = vga_of_ansi.at(v - 30);
            } else if (v >= 90 && v <= 97) {
                EXPECT_FALSE(true_color_);
                fg_ = 8 + vga_of_ansi.at(v - 90);
            } else if (v >= 40 && v <= 47) {
                EXPECT_FALSE(true_color_);
                bg_ = vga_of_ansi.at(v - 40);
            } else {
                ADD_FAILURE() << "unexpected SGR " << v;
            }
        }
    }

    std::size_t apply_glyph(const std::string& bytes, std::size_t i) {
        const auto b = static_cast<uint8_t>(bytes[i]);
        char32_t c = b;
        std::size_t length = 1;
        // Decodes by the lead byte: E2 95 94 gives 0x2000 + 0x540 + 0x14 = U+2554, the glyph of
        // byte 0xC9. Lead bytes of 0xE0 and up are read as three-byte forms.
        if (b >= 0xE0) {
            c = static_cast<char32_t>(((b & 0x0F) << 12) | ((bytes[i + 1] & 0x3F) << 6) | (bytes[i + 2] & 0x3F));
            length = 3;
        } else if (b >= 0xC0) {
            c = static_cast<char32_t>(((b & 0x1F) << 6) | (bytes[i + 1] & 0x3F));
            length = 2;
        }
        EXPECT_TRUE(row >= 1 && row <= 25 && column >= 1 && column <= 80) << "glyph off the screen";
        EXPECT_TRUE(glyph_byte_.count(c)) << "not a code page 437 glyph: " << int(c);
        if (row >= 1 && row <= 25 && column >= 1 && column <= 80) {
            cells_[cell_index(row, column)] =
                Cell{glyph_byte_[c], static_cast<uint8_t>(fg_), static_cast<uint8_t>(bg_)};
        }
        // Real terminals differ in where the cursor stands after the last column is filled. Column
        // 0 makes both a further glyph and a visible cursor left there fail, unless the screen
        // sends a position first.
        if (column < 80) ++column;
        else column = 0;  // waiting to wrap: the screen must position before the next glyph
        return i + length;
    }

    // Which of the two colour forms is allowed; a code of the other form fails the test.
    bool true_color_;
    std::array<Cell, 80 * 25> cells_{};
    // The glyph conversion reversed, so that cells can be compared as code page 437 bytes.
    std::map<char32_t, uint8_t> glyph_byte_;
    // Colours for the next glyph, kept between apply calls just as a terminal keeps them between
    // writes.
    int fg_ = 99;
    int bg_ = 99;
};

// Compares all 2000 cells, then the cursor. The first wrong cell ends the check, which keeps one
// fault from printing a message per cell, but the ASSERT returns only from this helper and the
// caller carries on.
void expect_model_shows(const TerminalModel& model, const CellScreen& cells) {
    for (int r = 1; r <= 25; ++r) {
        for (int c = 1; c <= 80; ++c) {
            Cell expected = cells.cell(r, c);
            if (expected.ch == 0) expected.ch = ' ';  // byte 0 is a blank glyph
            ASSERT_EQ(model.cell(r, c), expected) << "cell " << r << "," << c;
        }
    }
    EXPECT_EQ(model.cursor_visible, cells.cursor_visible());
    // A hidden cursor is not moved to the text position, so its place is compared only while it
    // shows.
    if (cells.cursor_visible()) {
        EXPECT_EQ(model.row, cells.get_text_position().row);
        EXPECT_EQ(model.column, cells.get_text_position().column);
    }
}

class ScreenFlush : public ::testing::Test {
protected:
    // After set_video_mode(3) and the first flush, with the record cleared.
    void start(TerminalScreen& screen) {
        // The mode change writes the setup and the first flush writes every cell. Dropping both
        // leaves the screen believing the terminal is up to date, with grey on black as the last
        // colours sent, so later flushes hold only differences.
        screen.set_video_mode(3);
        screen.flush();
        sink.writes.clear();
    }
    RecordingSink sink;
};

TEST_F(ScreenFlush, NothingBeforeTheVideoModeIsSet) {
    TerminalScreen screen(sink, TerminalStyle{});
    // Drawing, flushing and setting a title must all stay silent here, since the terminal has not
    // been set up yet.
    screen.put_text("early");
    screen.flush();
    screen.set_title("title");
    EXPECT_TRUE(sink.writes.empty());
    // A mode other than 3 is refused with 0 and does not touch the terminal; mode 3 answers with
    // its 25 rows.
    EXPECT_EQ(screen.set_video_mode(7), 0);
    EXPECT_TRUE(sink.writes.empty());
}

// The first flush after set_video_mode sends every cell, in one write; the
// terminal then shows exactly the cells. A flush with nothing changed writes
// nothing at all.
TEST_F(ScreenFlush, FirstFlushSendsEverythingInOneWriteAndAnUnchangedScreenNothing) {
    for (bool true_color : {false, true}) {
        // The sink belongs to the fixture and is shared by both passes, while each pass makes a
        // new screen; without this the write counts of the second pass would include the first.
        sink.writes.clear();
        TerminalScreen screen(sink, TerminalStyle{true, true_color});
        EXPECT_EQ(screen.set_video_mode(3), 25);
        ASSERT_EQ(sink.writes.size(), 1u);  // clear, scroll region 1-25, home
        EXPECT_NE(sink.writes[0].find("\x1b[2J"), std::string::npos);
        EXPECT_NE(sink.writes[0].find("\x1b[1;25r"), std::string::npos);
        screen.set_text_color(15);
        screen.set_background_color(1);
        screen.set_text_position(12, 30);
        screen.put_text("\xc9\xcd\xbb Zarn \x01");
        screen.flush();
        ASSERT_EQ(sink.writes.size(), 2u);
        // The model starts as junk and is given only the flush, so the comparison succeeds only if
        // that single write covers the whole screen.
        TerminalModel model(true_color);
        model.apply(sink.writes[1]);
        expect_model_shows(model, screen.cells());
        screen.flush();
        EXPECT_EQ(sink.writes.size(), 2u);
    }
}

// Small changes send just their cells, positioned, with a colour change only
// where the colours differ from the last ones sent.
TEST_F(ScreenFlush, ChangedCellsOnly) {
    struct Step {
        const char* what;
        void (*change)(TerminalScreen&);
        std::string sent;
    };
    // The steps share one screen and build on each other, so their order matters. The first sends
    // no colour because the default is still in force, and "CD" sends none because white on blue
    // was set by the step before. After "CD" the text position has wrapped to (3, 1) while the
    // terminal waits at the right edge, hence the extra position. Writing "E" leaves both cursors
    // at (7, 8), so showing the cursor again needs no move.
    const Step steps[] = {
        {"one cell; the cursor is already behind it",
         [](TerminalScreen& s) {
             s.set_text_position(5, 10);
             s.put_text("A");
         },
         "\x1b[5;10HA"},
        {"the same cell again with the same byte: no change",
         [](TerminalScreen& s) {
             s.set_text_position(5, 10);
             s.put_text("A");
         },
         ""},
        {"new colours",
         [](TerminalScreen& s) {
             s.set_text_color(15);
             s.set_background_color(1);
             s.set_text_position(1, 1);
             s.put_text("B");
         },
         "\x1b[1;1H\x1b[97;44mB"},
        {"two neighbouring cells: one position",
         [](TerminalScreen& s) {
             s.set_text_position(2, 79);
             s.put_text("CD");
         },
         "\x1b[2;79HCD\x1b[3;1H"},
        {"only the cursor moves", [](TerminalScreen& s) { s.set_text_position(20, 40); }, "\x1b[20;40H"},
        {"cursor hidden", [](TerminalScreen& s) { s.show_cursor(0); }, "\x1b[?25l"},
        {"hidden cursor is not moved",
         [](TerminalScreen& s) {
             s.set_text_position(7, 7);
             s.put_text("E");
         },
         "\x1b[7;7HE"},
        {"cursor shown again at the text position", [](TerminalScreen& s) { s.show_cursor(1); },
         "\x1b[?25h"},  // the glyph already left the terminal's cursor there
    };
    TerminalScreen screen(sink, TerminalStyle{true, false});
    start(screen);
    for (const Step& step : steps) {
        sink.writes.clear();
        step.change(screen);
        screen.flush();
        if (step.sent.empty()) {
            EXPECT_TRUE(sink.writes.empty()) << step.what;
        } else {
            ASSERT_EQ(sink.writes.size(), 1u) << step.what;
            EXPECT_EQ(sink.writes[0], step.sent) << step.what;
        }
    }
}

TEST(ColorSequence, SixteenColorsInVgaOrder) {
    // The VGA number counts blue as 1 and red as 4, ANSI the other way round: VGA 1 is 34 and VGA
    // 4 is 31. Text colours 8 to 15 use the 90s; backgrounds stop at 7.
    const int fg_codes[16] = {30, 34, 32, 36, 31, 35, 33, 37, 90, 94, 92, 96, 91, 95, 93, 97};
    const int bg_codes[8] = {40, 44, 42, 46, 41, 45, 43, 47};
    for (int fg = 0; fg < 16; ++fg) {
        for (int bg = 0; bg < 8; ++bg) {
            const std::string expected =
                "\x1b[" + std::to_string(fg_codes[fg]) + ";" + std::to_string(bg_codes[bg]) + "m";
            EXPECT_EQ(color_sequence(static_cast<uint8_t>(fg), static_cast<uint8_t>(bg), false, false), expected)
                << fg << " on " << bg;
        }
    }
    // The last argument puts a reset in front of the colours, inside the same sequence.
    EXPECT_EQ(color_sequence(7, 0, false, true), "\x1b[0;37;40m");
}

TEST(ColorSequence, TrueColorUsesTheVgaPalette) {
    struct Case {
        uint8_t fg, bg;
        const char* sent;
    };
    // Dark colours are built from the levels 0 and 170, bright ones from 85 and 255. Colour 6 is
    // the exception to the pattern: its green is halved to 85, which makes it brown and not dark
    // yellow.
    const Case cases[] = {
        {15, 1, "\x1b[38;2;255;255;255;48;2;0;0;170m"},  {0, 7, "\x1b[38;2;0;0;0;48;2;170;170;170m"},
        {6, 4, "\x1b[38;2;170;85;0;48;2;170;0;0m"},      {8, 3, "\x1b[38;2;85;85;85;48;2;0;170;170m"},
        {14, 5, "\x1b[38;2;255;255;85;48;2;170;0;170m"}, {9, 2, "\x1b[38;2;85;85;255;48;2;0;170;0m"},
    };
    for (const Case& c : cases) EXPECT_EQ(color_sequence(c.fg, c.bg, true, false), c.sent);
}

// A cell's byte goes out as the UTF-8 of its glyph, or on a terminal without
// UTF-8 as the byte itself, never as a control byte.
TEST_F(ScreenFlush, GlyphsAsUtf8OrRawBytes) {
    struct Case {
        uint8_t byte;
        const char* utf8;
        const char* raw;
    };
    // In raw form 0x80 and 0x9B become '?' because bytes 0x80 to 0x9F are control codes on many
    // terminals, 0x9B being a one-byte CSI. All cases are written to the same cell, so
    // neighbouring entries must differ; an equal byte would leave the cell unchanged and no glyph
    // would be sent.
    const Case cases[] = {
        {'A', "A", "A"},          {0x00, " ", " "},         {0x01, "\u263A", "?"},    {0x08, "\u25D8", "?"},
        {0x1B, "\u2190", "?"},    {0x7F, "\u2302", "?"},    {0x80, "\u00C7", "?"},    {0x9B, "\u00A2", "?"},
        {0xB0, "\u2591", "\xb0"}, {0xC9, "\u2554", "\xc9"}, {0xDB, "\u2588", "\xdb"}, {0xE1, "\u00DF", "\xe1"},
        {0xFF, "\u00A0", "\xff"},
    };
    for (bool utf8 : {true, false}) {
        TerminalScreen screen(sink, TerminalStyle{utf8, false});
        start(screen);
        for (const Case& c : cases) {
            // Without this detour the flush under test might need no position, and the expected
            // bytes would depend on the case before it.
            screen.set_text_position(9, 9);  // the terminal's cursor away from (1, 1)
            screen.flush();
            sink.writes.clear();
            screen.set_text_position(1, 1);
            screen.put_text(std::string(1, static_cast<char>(c.byte)) + "\n");  // text position moves to row 2
            screen.flush();
            ASSERT_EQ(sink.writes.size(), 1u);
            EXPECT_EQ(sink.writes[0], std::string("\x1b[1;1H") + (utf8 ? c.utf8 : c.raw) + "\x1b[2;1H")
                << "byte " << int(c.byte) << (utf8 ? " utf8" : " raw");
        }
    }
}

// Whatever happens on the screen, the flushed bytes bring a terminal to
// show exactly the cells and the cursor: random text at random places in
// random colours, console output that scrolls, cursor on and off.
TEST_F(ScreenFlush, RandomChangesAlwaysLeaveTheTerminalShowingTheCells) {
    for (bool true_color : {false, true}) {
        TerminalScreen screen(sink, TerminalStyle{true, true_color});
        sink.writes.clear();
        screen.set_video_mode(3);
        TerminalModel model(true_color);
        // Seeded anew in each pass with a fixed value, so both colour modes go through the same
        // changes and a failure can be repeated with the same library.
        std::mt19937 random(1994);
        auto pick = [&](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };
        auto pick16 = [&](int low, int high) { return static_cast<int16_t>(pick(low, high)); };
        auto pick_count = [&](int low, int high) { return static_cast<size_t>(pick(low, high)); };
        for (int round = 0; round < 300; ++round) {
            const int changes = pick(1, 4);
            for (int k = 0; k < changes; ++k) {
                switch (pick(0, 4)) {
                    case 0: {
                        std::string text;
                        // All byte values are used, control codes included, and up to 90
                        // characters exceed a row, so wrapping is exercised as well.
                        for (int n = pick(1, 90); n > 0; --n) text += static_cast<char>(pick(0, 255));
                        screen.set_text_position(pick16(1, 25), pick16(1, 80));
                        screen.put_text(text);
                        break;
                    }
                    case 1:
                        // Up to 100 blocks after the line break run past the 80 columns, so near
                        // the bottom this scrolls.
                        screen.console_write(std::string(pick_count(0, 30), 'x') + "\n" +
                                             std::string(pick_count(0, 100), '\xdb'));
                        break;
                    case 2:
                        screen.set_text_color(pick16(0, 15));
                        screen.set_background_color(pick(0, 7));
                        break;
                    case 3: screen.show_cursor(pick16(0, 1)); break;
                    default:
                        // A clear comes up in about one of 21 such picks, so the screen mostly
                        // keeps its content and the flushes stay partial.
                        if (pick(0, 20) == 0) screen.clear_screen(0);
                        // The ranges go past 25 rows and 80 columns and down to 0 on purpose, to
                        // cover positions that are off the screen.
                        screen.set_text_position(pick16(0, 30), pick16(0, 90));
                }
            }
            // Counted after the mode change, so the setup write is not replayed. The model lives
            // through all 300 rounds: a cell skipped by one flush stays stale in it and shows up
            // in the comparison.
            const std::size_t before = sink.writes.size();
            screen.flush();
            ASSERT_LE(sink.writes.size(), before + 1) << "more than one write in a flush";
            for (std::size_t w = before; w < sink.writes.size(); ++w) model.apply(sink.writes[w]);
            expect_model_shows(model, screen.cells());
            // The assertions inside the helpers do not end this test, so it stops here; otherwise
            // every later round would report the same damage again.
            if (::testing::Test::HasFatalFailure()) return;
        }
    }
}

TEST(TerminalStyleDetection, ColortermNamesTrueColour) {
    EXPECT_TRUE(colorterm_has_true_color("truecolor"));
    EXPECT_TRUE(colorterm_has_true_color("24bit"));
    EXPECT_FALSE(colorterm_has_true_color("yes"));
    EXPECT_FALSE(colorterm_has_true_color(""));
    // A null pointer is what getenv gives for an unset variable.
    EXPECT_FALSE(colorterm_has_true_color(nullptr));
}

}  // namespace
}  // namespace zarn::test

namespace zarn::test {
namespace {

// Every code page 437 glyph a box is drawn with has its line-drawing
// character (double lines as the single line of the same shape) and an
// ASCII one; shades and blocks likewise; other glyphs the nearest ASCII, or
// '?' where none is near.
TEST(NarrowGlyphs, NearestLineDrawingAndAsciiCharacters) {
    struct Case {
        uint8_t byte;
        char line_drawing;
        char ascii;
    };
    // 0 in the middle column means that the line-drawing set has no character for the glyph. ASCII
    // can tell more apart in places: 0xC4 and 0xCD both become 'q' in the set, but '-' and '=' in
    // ASCII.
    const Case cases[] = {
        {0xC4, 'q', '-'}, {0xCD, 'q', '='}, {0xB3, 'x', '|'}, {0xBA, 'x', '|'}, {0xDA, 'l', '+'}, {0xC9, 'l', '+'},
        {0xD5, 'l', '+'}, {0xD6, 'l', '+'}, {0xBF, 'k', '+'}, {0xBB, 'k', '+'}, {0xB7, 'k', '+'}, {0xB8, 'k', '+'},
        {0xC0, 'm', '+'}, {0xC8, 'm', '+'}, {0xD3, 'm', '+'}, {0xD4, 'm', '+'}, {0xD9, 'j', '+'}, {0xBC, 'j', '+'},
        {0xBD, 'j', '+'}, {0xBE, 'j', '+'}, {0xC3, 't', '+'}, {0xCC, 't', '+'}, {0xC6, 't', '+'}, {0xC7, 't', '+'},
        {0xB4, 'u', '+'}, {0xB9, 'u', '+'}, {0xB5, 'u', '+'}, {0xB6, 'u', '+'}, {0xC1, 'v', '+'}, {0xCA, 'v', '+'},
        {0xCF, 'v', '+'}, {0xD0, 'v', '+'}, {0xC2, 'w', '+'}, {0xCB, 'w', '+'}, {0xD1, 'w', '+'}, {0xD2, 'w', '+'},
        {0xC5, 'n', '+'}, {0xCE, 'n', '+'}, {0xD7, 'n', '+'}, {0xD8, 'n', '+'}, {0xB0, 'a', '.'}, {0xB1, 'a', ':'},
        {0xB2, 'a', '#'}, {0xDB, '0', '#'}, {0xDC, '0', '#'}, {0xDD, '0', '#'}, {0xDE, '0', '#'}, {0xDF, '0', '#'},
        {0x00, 0, ' '},   {0xFF, 0, ' '},   {0x80, 0, 'C'},   {0x82, 0, 'e'},   {0x9A, 0, 'U'},   {0xA4, 0, 'n'},
        {0xF8, 'f', 'o'}, {0xF1, 'g', '+'}, {0xF3, 'y', '<'}, {0xF2, 'z', '>'}, {0x9C, '}', 'L'}, {0x18, '-', '^'},
        {0x19, '.', 'v'}, {0x1A, '+', '>'}, {0x1B, ',', '<'}, {0x04, '`', '*'}, {0x01, 0, '?'},   {0x7F, 0, '?'},
        {0xE2, 0, '?'},   {0xEC, 0, '?'},
    };
    for (const Case& c : cases) {
        const NarrowGlyph g = narrow_glyph(c.byte);
        EXPECT_EQ(g.line_drawing, c.line_drawing) << "byte " << int(c.byte);
        EXPECT_EQ(g.ascii, c.ascii) << "byte " << int(c.byte);
    }
    // Ordinary text must carry no line-drawing character: a letter q marked with one would be
    // drawn as a horizontal line.
    for (int b = 0x20; b < 0x7F; ++b) {
        EXPECT_EQ(narrow_glyph(static_cast<uint8_t>(b)).ascii, static_cast<char>(b));
        EXPECT_EQ(narrow_glyph(static_cast<uint8_t>(b)).line_drawing, 0);
    }
    // Nothing a terminal could take as a control goes out.
    for (int b = 0; b < 256; ++b) {
        const char a = narrow_glyph(static_cast<uint8_t>(b)).ascii;
        EXPECT_TRUE(a >= 0x20 && a < 0x7F) << "byte " << b;
    }
}

// A line-drawing set as terminfo gives xterm's ("acsc" pairs, enable,
// switch in, switch out), but without the checkerboard.
LineDrawingSet xterm_like_set() { return line_drawing_set("``jjkkllmmnnqqttuuvvwwxx00", "\x1b)0", "\x1b(0", "\x1b(B"); }

// Without UTF-8: boxes in the line-drawing set (switched in once for a run
// of them, enabled once), everything else as ASCII outside it, and every
// flush ends outside the set.
TEST_F(ScreenFlush, NarrowGlyphsUseTheLineDrawingSetOrAscii) {
    struct Case {
        const char* what;
        LineDrawingSet set;
        std::string text;
        std::string first_flush;
        std::string second_flush;  // the same text again, one row down
    };
    // In the first case the three box glyphs share one switch in and out, "-Z" goes out as plain
    // text, 0xB3 gets a switch of its own, and 0xB0 falls back to '.' because this set has no 'a'.
    // The enable sequence appears only in the first flush. Were the set left switched in, text
    // sent later would come out as lines.
    const Case cases[] = {
        {"boxes in the set", xterm_like_set(), "\xc9\xcd\xbb-Z\xb3\xb0", "\x1b)0\x1b(0lqk\x1b(B-Z\x1b(0x\x1b(B.",
         "\x1b(0lqk\x1b(B-Z\x1b(0x\x1b(B."},
        {"no set: ASCII", LineDrawingSet{}, "\xc9\xcd\xbb-Z\xb3\xb0", "+=+-Z|.", "+=+-Z|."},
        {"accents and the rest", xterm_like_set(), "\x82\x01\xdb",
         "e?\x1b)0\x1b(0"
         "0\x1b(B",
         "e?\x1b(0"
         "0\x1b(B"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TerminalStyle style;
        style.utf8 = false;
        style.narrow = true;
        style.line_drawing = c.set;
        TerminalScreen screen(sink, style);
        start(screen);
        screen.set_text_position(2, 1);
        screen.put_text(c.text);
        // Parks the cursor on a row that neither text touches, so both flushes end with the same
        // move and the second has to position before it writes.
        screen.set_text_position(20, 1);
        screen.flush();
        ASSERT_EQ(sink.writes.size(), 1u);
        EXPECT_EQ(sink.writes[0], "\x1b[2;1H" + c.first_flush + "\x1b[20;1H");
        screen.set_text_position(3, 1);
        screen.put_text(c.text);
        screen.set_text_position(20, 1);
        screen.flush();
        ASSERT_EQ(sink.writes.size(), 2u);
        EXPECT_EQ(sink.writes[1], "\x1b[3;1H" + c.second_flush + "\x1b[20;1H");
    }
}

TEST(LineDrawingSetFromTerminfo, PairsAndSequences) {
    // Each pair holds the standard line-drawing letter and then the byte this terminal wants for
    // it, so "a#" means that '#' is sent for 'a'. A missing enable sequence is allowed and becomes
    // empty.
    const LineDrawingSet set = line_drawing_set("qqxxa#", nullptr, "\x0e", "\x0f");
    EXPECT_TRUE(set.has('q'));
    EXPECT_TRUE(set.has('a'));
    EXPECT_EQ(set.chars['a'], '#');  // this terminal's byte for the checkerboard
    EXPECT_FALSE(set.has('l'));
    EXPECT_EQ(set.enable, "");
    // No way to switch in or out, or no pairs: no set at all.
    EXPECT_FALSE(line_drawing_set("qq", nullptr, nullptr, "\x0f").has('q'));
    EXPECT_FALSE(line_drawing_set("qq", nullptr, "\x0e", "").has('q'));
    EXPECT_FALSE(line_drawing_set(nullptr, nullptr, "\x0e", "\x0f").has('q'));
    // An odd last byte is no pair.
    EXPECT_FALSE(line_drawing_set("qqx", nullptr, "\x0e", "\x0f").has('x'));
}

TEST(TerminfoCapabilities, FromTheEntryOfTheTerminalType) {
    // The values come from the terminfo entries installed where the tests run, so those entries
    // have to be present.
    const TerminalCapabilities xterm = read_terminal_capabilities("xterm-256color");
    EXPECT_TRUE(xterm.known);
    EXPECT_TRUE(xterm.moves_cursor);
    EXPECT_EQ(xterm.colors, 256);
    EXPECT_TRUE(xterm.line_drawing.has('q'));
    EXPECT_EQ(read_terminal_capabilities("xterm").colors, 8);
    // An entry can be known and still be of no use for a full screen: this type cannot place the
    // cursor.
    const TerminalCapabilities dumb = read_terminal_capabilities("dumb");
    EXPECT_TRUE(dumb.known);
    EXPECT_FALSE(dumb.moves_cursor);
    EXPECT_FALSE(dumb.line_drawing.has('q'));
    // The cast gives all elements of the list one type; a bare nullptr next to string literals
    // would not compile. The empty and null names stand for a terminal type that is empty or not
    // set.
    for (const char* none : {"no-such-terminal-type", "", static_cast<const char*>(nullptr)}) {
        const TerminalCapabilities caps = read_terminal_capabilities(none);
        EXPECT_FALSE(caps.known);
        EXPECT_FALSE(caps.moves_cursor);
    }
}

// vt220's entry pads its switches ("\E(0$<2>", "\E(B$<4>"): the padding is
// libtinfo's to interpret and never reaches the terminal.
TEST(TerminfoCapabilities, LineDrawingSwitchesCarryNoPadding) {
    for (const char* type : {"vt220", "wsvt25", "wsvt25m", "xterm", "linux"}) {
        const LineDrawingSet set = read_terminal_capabilities(type).line_drawing;
        SCOPED_TRACE(type);
        // Comes first because an empty set has empty sequences, which would pass the padding check
        // without proving anything.
        ASSERT_TRUE(set.has('q'));
        for (const std::string* sequence : {&set.enable, &set.enter, &set.leave})
            EXPECT_EQ(sequence->find("$<"), std::string::npos) << *sequence;
    }
    const LineDrawingSet vt220 = read_terminal_capabilities("vt220").line_drawing;
    EXPECT_EQ(vt220.enter, "\x1b(0");
    EXPECT_EQ(vt220.leave, "\x1b(B");
    EXPECT_EQ(vt220.enable, "\x1b)0");
}

// Bright text colours as bold and the base colour, every other attribute
// cleared first so that bold never stays on.
TEST(ColorSequence, EightColorsMakeBrightBold) {
    struct Case {
        uint8_t fg, bg;
        const char* sent;
    };
    // Colour 14 is 8 + 6: bold for the 8, and 6 is ANSI 33, so on red it becomes "0;1;33;41". The
    // 0 has to lead, since codes apply from left to right and a later reset would undo the
    // colours.
    const Case cases[] = {
        {15, 1, "\x1b[0;1;37;44m"}, {7, 1, "\x1b[0;37;44m"}, {0, 7, "\x1b[0;30;47m"},   {8, 0, "\x1b[0;1;30;40m"},
        {14, 4, "\x1b[0;1;33;41m"}, {6, 4, "\x1b[0;33;41m"}, {9, 2, "\x1b[0;1;34;42m"}, {12, 3, "\x1b[0;1;31;46m"},
    };
    for (const Case& c : cases) EXPECT_EQ(eight_color_sequence(c.fg, c.bg), c.sent) << int(c.fg) << " on " << int(c.bg);
}

TEST_F(ScreenFlush, EightColorTerminalGetsBoldForBrightAndPlainAfter) {
    TerminalStyle style;
    style.eight_colors = true;
    TerminalScreen screen(sink, style);
    start(screen);
    screen.set_text_color(15);
    screen.set_background_color(1);
    screen.set_text_position(2, 1);
    screen.put_text("B");
    screen.set_text_color(7);
    screen.put_text("n");
    screen.flush();
    ASSERT_EQ(sink.writes.size(), 1u);
    // Only the text colour changes between the two letters, yet the background is sent again,
    // because the reset that ends the bold clears it too.
    EXPECT_EQ(sink.writes[0], "\x1b[2;1H\x1b[0;1;37;44mB\x1b[0;37;44mn");
}

TEST(TerminalStyleDetection, FromTerminfoLocaleAndVariables) {
    TerminalCapabilities eight;
    eight.known = eight.moves_cursor = true;
    eight.colors = 8;
    eight.line_drawing = xterm_like_set();
    TerminalCapabilities many = eight;
    many.colors = 256;
    TerminalCapabilities none = eight;
    // terminfo reports a number missing from an entry as -1, and such a terminal is treated as one
    // with eight colours.
    none.colors = -1;
    struct Case {
        const char* what;
        const TerminalCapabilities& caps;
        bool utf8_locale;
        const char* colorterm;
        const char* code_page;
        bool utf8, narrow, true_color, eight_colors;
    };
    // The rows fix which input wins. A request for code page 437 sends raw bytes even in a UTF-8
    // locale, while any other code page leaves the locale to decide. A true-colour COLORTERM beats
    // the terminfo colour count.
    const Case cases[] = {
        {"UTF-8, 256 colours", many, true, nullptr, nullptr, true, false, false, false},
        {"UTF-8, 8 colours", eight, true, nullptr, nullptr, true, false, false, true},
        {"no colours named: 8", none, true, "", nullptr, true, false, false, true},
        {"true colour over 8", eight, true, "truecolor", nullptr, true, false, true, false},
        {"C locale: narrow", many, false, nullptr, nullptr, false, true, false, false},
        {"code page 437 asked", many, false, nullptr, "437", false, false, false, false},
        {"code page 437 asked in a UTF-8 locale", many, true, nullptr, "437", false, false, false, false},
        {"another code page: narrow", many, false, nullptr, "850", false, true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const TerminalStyle style = terminal_style_for(c.caps, c.utf8_locale, c.colorterm, c.code_page);
        EXPECT_EQ(style.utf8, c.utf8);
        EXPECT_EQ(style.narrow, c.narrow);
        EXPECT_EQ(style.true_color, c.true_color);
        EXPECT_EQ(style.eight_colors, c.eight_colors);
        // All three capability sets include line drawing, but the style takes it over only when it
        // is narrow.
        EXPECT_EQ(style.line_drawing.has('q'), c.narrow);
    }
}

// Sent by set_video_mode and again when a resize ends at a usable size. The colour reset stands
// before the clear because many terminals fill cleared cells with the current background.
const std::string SETUP = "\x1b[0m\x1b[2J\x1b[1;25r\x1b[H";

// A resize draws everything again; below 80x25 only the request shows, and
// nothing more until the terminal is big enough again. A terminal of more
// than 25 rows shows the line below the screen on row 26, in the default
// colours, after which the cursor and colours are set again.
TEST(ScreenResize, RedrawsForTheNewSizeAndAsksToEnlargeBelow80x25) {
    watch_terminal_resizes();
    // The note that a resize happened outlives a single test, so one left by an earlier test is
    // taken here; otherwise the first flush below could redraw and upset the write count.
    take_terminal_resize();
    SizedSink sink;
    sink.terminal = {80, 30};
    TerminalScreen screen(sink, TerminalStyle{true, false});
    screen.set_line_below("A: disk 2 of 4  Ctrl-F4 or Ctrl-\\: next disk");
    screen.set_video_mode(3);
    screen.set_text_color(15);
    screen.set_background_color(1);
    screen.set_text_position(25, 79);
    screen.put_text("Z");
    screen.set_text_position(3, 4);
    screen.flush();
    ASSERT_EQ(sink.writes.size(), 2u);
    EXPECT_EQ(sink.writes[0], SETUP);
    const std::string below = "\x1b[26;1H\x1b[0mA: disk 2 of 4  Ctrl-F4 or Ctrl-\\: next disk\x1b[K";
    // rfind with position 0 tests for a prefix. The row below goes out first, and its reset means
    // that the first cell must bring a position and both colours.
    EXPECT_EQ(sink.writes[1].rfind(below + "\x1b[1;1H\x1b[0;37;40m ", 0), 0u) << sink.writes[1];
    EXPECT_NE(sink.writes[1].find("\x1b[25;1H"), std::string::npos) << sink.writes[1];
    EXPECT_NE(sink.writes[1].find("\x1b[97;44mZ"), std::string::npos) << sink.writes[1];
    // The last 12 bytes are two sequences of six: the move to the text position and the one that
    // shows the cursor.
    EXPECT_EQ(sink.writes[1].substr(sink.writes[1].size() - 12), "\x1b[3;4H\x1b[?25h");

    struct Step {
        const char* what;
        TerminalSize size;
        bool resized;
        std::string starts;  // the first write of the flush; "" none
    };
    // The steps run in order on one screen. A size under either limit is enough for the request,
    // as 80x24 shows, and the request names the current size. The unchanged step raises no signal,
    // and its flush stays silent although the terminal is still too small.
    const Step steps[] = {
        {"narrower",
         {60, 20},
         true,
         "\x1b[0m\x1b[r\x1b[2J\x1b[HPlease enlarge the terminal to at least 80x25 (now 60x20)"},
        {"still small, nothing new", {60, 20}, false, ""},
        {"one row short",
         {80, 24},
         true,
         "\x1b[0m\x1b[r\x1b[2J\x1b[HPlease enlarge the terminal to at least 80x25 (now 80x24)"},
        {"big enough, no row below", {80, 25}, true, SETUP},
        {"taller: the row below again", {100, 26}, true, SETUP},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        sink.writes.clear();
        sink.terminal = step.size;
        // raise returns only after the handler has run, so the flush that follows already sees the
        // resize.
        if (step.resized) raise(SIGWINCH);
        screen.flush();
        if (step.starts.empty()) {
            EXPECT_TRUE(sink.writes.empty());
            continue;
        }
        ASSERT_FALSE(sink.writes.empty());
        EXPECT_EQ(sink.writes[0], step.starts);
        if (step.starts != SETUP) {
            EXPECT_EQ(sink.writes.size(), 1u) << "the screen drawn on a small terminal";
            continue;
        }
        ASSERT_EQ(sink.writes.size(), 2u);
        // A new model full of junk for each size proves that the redraw covers all cells, not just
        // those changed since the last one.
        TerminalModel model(false);
        // The row below is cut off before the replay, because the model accepts neither glyphs on
        // row 26 nor the erase-line sequence that ends it.
        model.apply(sink.writes[1].substr(sink.writes[1].find(below) == 0 ? below.size() : 0));
        expect_model_shows(model, screen.cells());
        // Checked in both directions: 25 rows leave no space for the extra row, 26 are enough.
        EXPECT_EQ(sink.writes[1].find(below) == 0, step.size.rows > 25) << sink.writes[1];
    }
}

}  // namespace
}  // namespace zarn::test
