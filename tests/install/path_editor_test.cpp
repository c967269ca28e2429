/*
 * Runs the install path editor on a cell screen with a queue of scripted keys, then checks the box
 * it draws, the path it returns and where the cursor stands. Keys go into the fake DOS before the
 * editor is called, and each script holds an Enter, which ends the edit. Two tests look at the
 * screen while the editor is still waiting for keys, through the fake's on_call hook, which has to
 * be set before the edit starts. The others compare the finished rows and the returned path. Rows
 * and columns count from 1.
 */
#include "install/path_editor.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "screen/cell_screen.h"
#include "screen/screen_kit.h"
#include "tests/fakes/fake_dos.h"
#include "tests/fakes/fake_keys.h"
#include "tests/fakes/screen_rows.h"

namespace zarn::test {
namespace {

// A full backdrop row; the expected rows are made by laying box text over it at a column.
const std::string SHADE = run('\xB0', 80);
// Row 22, the path box's bottom border, with nothing in its field.
const std::string EMPTY_FIELD_ROW = lay(SHADE, 20, "\xC0" + run('\xC4', 40) + "\xD9\xDB");

// The editor as seen at one key wait.
struct Seen {
    TextPosition at;
    bool visible;
    std::string field;  // columns 25 to 60 of row 22
    // Lets a whole vector of snapshots be compared with one EXPECT_EQ.
    friend bool operator==(const Seen&, const Seen&) = default;
};

// GoogleTest finds this by argument-dependent lookup when a comparison fails, so it has to stay in
// the namespace of Seen.
void PrintTo(const Seen& s, std::ostream* os) {
    *os << "(" << s.at.row << ", " << s.at.column << ") " << (s.visible ? "shown" : "hidden") << " [";
    // The border byte 0xC4 is not valid UTF-8 by itself, so it prints as a dash.
    for (char c : s.field) *os << (c == '\xC4' ? '-' : c);
    *os << "]";
}

class PathEditor : public ::testing::Test {
protected:
    PathEditor() {
        screen.set_video_mode(3);
        draw_backdrop(screen);
    }
    // The editor runs to its end inside this call, so the whole script is queued first and needs
    // an Enter that is not the second half of an extended key.
    TargetPath edit(char drive, const std::vector<int16_t>& keys) {
        for (int16_t key : keys) dos.push_key(key);
        return edit_target_path(screen, dos, drive);
    }
    CellScreen screen;
    test::FakeDos dos;
};

TEST_F(PathEditor, DrawsBoxWithItsTextsAndPrefix) {
    edit('E', keys_of("\r"));

    // Borders at columns 20 and 61 with 40 blanks between them, and the shadow at 62. The top row
    // has no shadow cell.
    const std::string inner = lay(SHADE, 20, "\xB3" + run(' ', 40) + "\xB3\xDB");
    EXPECT_EQ(screen.row_text(15), SHADE);
    EXPECT_EQ(screen.row_text(16), lay(SHADE, 20, "\xDA" + run('\xC4', 40) + "\xBF"));
    EXPECT_EQ(screen.row_text(17), inner);
    EXPECT_EQ(screen.row_text(18), lay(inner, 22, "Enter directory that the files will be"));
    EXPECT_EQ(screen.row_text(19), lay(inner, 22, "installed in and then press ENTER."));
    EXPECT_EQ(screen.row_text(20), lay(inner, 22, "i.e. C:\\ZARN"));  // C whatever the drive
    EXPECT_EQ(screen.row_text(21), inner);
    EXPECT_EQ(screen.row_text(22), lay(EMPTY_FIELD_ROW, 22, "E:\\"));
    // The shadow under the box starts one column in: 42 cells, columns 21 to 62.
    EXPECT_EQ(screen.row_text(23), lay(SHADE, 21, run('\xDB', 42)));
    EXPECT_EQ(text_colors(screen, 22), lay(run('F', 80), 62, "0"));
}

TEST_F(PathEditor, KeyScripts) {
    struct Case {
        const char* name;
        char drive;
        std::vector<int16_t> keys;
        std::string typed;
        std::string composed;
        std::size_t keys_left;
    };
    const std::string x34 = run('X', 34);
    const std::string x33 = run('X', 33);
    // An extended key is two queue entries, EXT and a scan code. The scan codes in the "dropped
    // whole" case are also the codes of capital letters, and 13 is also Enter, so an editor that
    // dropped EXT alone would type letters or stop early.
    const Case cases[] = {
        {"Enter on an empty field gives the drive alone", 'D', keys_of("\r"), "", "D:", 0},
        {"trailing backslash dropped from the composed path only", 'C', keys_of("games\\\r"), "GAMES\\", "C:\\GAMES",
         0},
        {"lower case is stored as capitals, digits kept", 'F', keys_of("zarn2\\v10\r"), "ZARN2\\V10", "F:\\ZARN2\\V10",
         0},
        {"a leading backslash is ignored", 'E', keys_of("\\\\zarn\r"), "ZARN", "E:\\ZARN", 0},
        {"a second backslash in a row is ignored", 'C', keys_of("a\\\\b\r"), "A\\B", "C:\\A\\B", 0},
        {"after Backspace removed a backslash one is taken again", 'C', keys_of("a\\\b\\b\r"), "A\\B", "C:\\A\\B", 0},
        {"Backspace on an empty field does nothing", 'C', keys_of("\b\bq\r"), "Q", "C:\\Q", 0},
        {"the 35th character is ignored", 'C', keys_of(run('x', 36) + "\\9\r"), x34, "C:\\" + x34, 0},
        {"Backspace works at 34", 'C', keys_of(x34 + "\by\r"), x33 + "Y", "C:\\" + x33 + "Y", 0},
        {"Backspace at 34 then Enter", 'C', keys_of(x34 + "\b\r"), x33, "C:\\" + x33, 0},
        {"other characters, ESC and Tab are ignored", 'C',
         keys_of(" ._-:;/*?\x1b\t\x81"
                 "a~!\r"),
         "A", "C:\\A", 0},
        {"extended keys are dropped whole", 'C',
         std::vector<int16_t>{EXT, 'H', EXT, 'K', EXT, 'M', EXT, 'P', EXT, 0x47, EXT, 0x4F, EXT, 0x53, EXT, 0x52, EXT,
                              0x43, 'a'} +
             keys_of("\r"),
         "A", "C:\\A", 0},
        {"an extended key's scan code never ends the field", 'C', std::vector<int16_t>{'a', EXT, 13, 'b', '\r'}, "AB",
         "C:\\AB", 0},
        {"keys after Enter are left for the next screen", 'C', keys_of("a\ryn"), "A", "C:\\A", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own screen and key queue, so text on row 22 or keys left after Enter
        // (two in the last case) cannot reach the next case.
        CellScreen fresh;
        fresh.set_video_mode(3);
        draw_backdrop(fresh);
        test::FakeDos fake;
        for (int16_t key : c.keys) fake.push_key(key);

        const TargetPath path = edit_target_path(fresh, fake, c.drive);

        const std::string& typed = c.typed;
        EXPECT_EQ(path.typed_text(), typed);
        EXPECT_EQ(path.composed_text(), c.composed);
        EXPECT_EQ(fake.keys_left(), c.keys_left);
        const std::string prefix = std::string{c.drive, ':', '\\'};
        // Shows the typed text, not the composed path: "GAMES\" keeps its backslash here. Cells
        // past the text must still hold the border.
        EXPECT_EQ(fresh.row_text(22), lay(EMPTY_FIELD_ROW, 22, prefix + typed));
        EXPECT_EQ(text_colors(fresh, 22), lay(run('F', 80), 62, "0"));
        // The cursor rests one cell past the text: column 25 when empty, 59 after 34 characters.
        EXPECT_EQ(fresh.get_text_position(), (TextPosition{22, static_cast<int16_t>(25 + typed.size())}));
        EXPECT_FALSE(fresh.cursor_visible());
    }
}

TEST_F(PathEditor, CursorStandsWhereTheNextCharacterGoes) {
    std::vector<Seen> seen;  // the screen at each key wait
    // Entry i shows the effect of the first i keys, so ten keys give ten entries. The hook holds a
    // reference to the local vector, so the edit has to run within this test.
    dos.on_call = [&](const std::string& call) {
        if (call == "read_key") {
            // String index 24 is column 25.
            seen.push_back({screen.get_text_position(), screen.cursor_visible(), screen.row_text(22).substr(24, 36)});
        }
    };
    screen.show_cursor(0);

    // The literal is split after \x1b because c is a hex digit and would otherwise become part of
    // the escape.
    edit('C', keys_of("a\\\\\b\b\bb\x1b"
                      "c\r"));

    const auto field = [](std::string_view text) { return lay(run('\xC4', 36), 1, text); };
    const std::vector<Seen> expected = {
        {{22, 25}, true, field("")},     // before the first key
        {{22, 26}, true, field("A")},    // a
        {{22, 27}, true, field("A\\")},  // backslash
        {{22, 27}, true, field("A\\")},  // second backslash: ignored
        {{22, 26}, true, field("A")},    // Backspace: border back, cursor on it
        {{22, 25}, true, field("")},     // Backspace
        {{22, 25}, true, field("")},     // Backspace on the empty field
        {{22, 26}, true, field("B")},    // b
        {{22, 26}, true, field("B")},    // ESC: ignored
        {{22, 27}, true, field("BC")},   // c, then Enter
    };
    EXPECT_EQ(seen, expected);
    EXPECT_EQ(screen.get_text_position(), (TextPosition{22, 27}));
    EXPECT_FALSE(screen.cursor_visible());
}

TEST_F(PathEditor, BackspaceAtFullLengthPutsTheBorderBack) {
    std::vector<TextPosition> at_key;
    std::vector<std::string> cell58;
    dos.on_call = [&](const std::string& call) {
        if (call != "read_key") return;
        at_key.push_back(screen.get_text_position());
        // Column 58 holds the 34th character, the last one the field takes: 25 + 33.
        const Cell& c = screen.cell(22, 58);
        cell58.push_back(std::string{static_cast<char>(c.ch)} + "/" + std::to_string(c.fg) + "/" +
                         std::to_string(c.bg));
    };

    // 34 letters, Backspace, Z and Enter make 37 keys, hence 37 waits.
    edit('D', keys_of(run('k', 34) + "\bZ\r"));

    // Key waits 35, 36 and 37: after the 34th character, after Backspace,
    // after Z.
    ASSERT_EQ(at_key.size(), 37u);
    // Indexes start at 0, so [34] is the 35th wait.
    EXPECT_EQ(at_key[34], (TextPosition{22, 59}));
    EXPECT_EQ(cell58[34], "K/15/1");
    EXPECT_EQ(at_key[35], (TextPosition{22, 58}));
    // Backspace has to restore the border character in the same colours, not leave a blank.
    EXPECT_EQ(cell58[35], "\xC4/15/1");
    EXPECT_EQ(at_key[36], (TextPosition{22, 59}));
    EXPECT_EQ(cell58[36], "Z/15/1");
    // The field never reaches the right border at column 61.
    EXPECT_EQ(screen.cell(22, 59).ch, 0xC4);
    EXPECT_EQ(screen.cell(22, 61).ch, 0xD9);
}

}  // namespace
}  // namespace zarn::test
