/*
 * Draws the prompt box, then runs a key loop over one zero-filled buffer and its length, which
 * together are the whole editing state. A key that passes the filter, or a Backspace, changes the
 * buffer first and then redraws the text from it. Enter ends the loop, after which the drive
 * prefix and the typed text are joined into the composed path.
 */
#include "install/path_editor.h"

#include "install/installer_keys.h"
#include "screen/screen_kit.h"

namespace zarn {

namespace {

constexpr int16_t FIELD_ROW = 22;
constexpr int16_t PREFIX_COLUMN = 22;
// Three columns after the prefix, which is three characters long. A full 34-character entry ends
// in column 58, short of the box edge at 61.
constexpr int16_t TYPED_COLUMN = 25;

bool is_path_character(uint8_t key) { return (key >= 'A' && key <= 'Z') || (key >= '0' && key <= '9'); }

void draw_path_box(TextScreen& screen) {
    draw_box(screen, 21, 16, 61, 22);
    screen.set_text_position(18, 22);
    screen.put_text("Enter directory that the files will be");
    screen.set_text_position(19, 22);
    screen.put_text("installed in and then press ENTER.");
    screen.set_text_position(20, 22);
    screen.put_text("i.e. C:\\ZARN");
}

}  // namespace

TargetPath edit_target_path(TextScreen& screen, DosServices& dos, char drive_letter) {
    draw_path_box(screen);

    const char prefix[] = {drive_letter, ':', '\\', '\0'};
    screen.set_text_color(SCREEN_TEXT_COLOR);
    screen.set_text_position(FIELD_ROW, PREFIX_COLUMN);
    screen.show_cursor(1);
    screen.put_text(prefix);

    TargetPath path;
    std::size_t length = 0;
    const auto show_typed = [&] {
        screen.set_text_position(FIELD_ROW, TYPED_COLUMN);
        screen.put_text(std::string_view(path.typed.data(), length));
    };

    for (;;) {
        const uint8_t key = upper_case_key(read_installer_key(dos));
        if (key == KEY_ENTER) break;

        const bool room = length < TYPED_PATH_MAX;
        // The length test must come before the index, since an empty field has no previous
        // character. "GAMES\" refuses a second backslash but accepts "Z" after it.
        const bool backslash_fits = key == '\\' && length != 0 && path.typed[length - 1] != '\\';
        if (room && (is_path_character(key) || backslash_fits)) {
            path.typed[length++] = static_cast<char>(key);
            show_typed();
        } else if (key == KEY_BACKSPACE && length > 0) {
            // Zeroing the freed cell keeps the buffer terminated at the new length, which
            // typed_text relies on.
            path.typed[--length] = '\0';
            show_typed();
            // The freed cell gets its border line back, and the cursor
            // steps onto it: the next character goes there.
            screen.put_text(std::string_view(&FRAME_HORIZONTAL, 1));
            const TextPosition at = screen.get_text_position();
            screen.set_text_position(at.row, static_cast<int16_t>(at.column - 1));
        }
    }
    screen.show_cursor(0);

    std::size_t composed = 0;
    for (char c : std::string_view(prefix)) path.composed[composed++] = c;
    for (std::size_t i = 0; i < length; ++i) path.composed[composed++] = path.typed[i];
    // One removal is enough because doubled backslashes were never accepted. With nothing typed,
    // this strips the prefix's own backslash: "D:\" becomes "D:".
    if (path.composed[composed - 1] == '\\') path.composed[--composed] = '\0';
    return path;
}

}  // namespace zarn
