#include "install/installer_flow.h"

#include <cstdint>
#include <optional>

#include "install/drive_survey.h"
#include "install/install_script.h"
#include "install/installer_keys.h"
#include "install/path_editor.h"
#include "screen/screen_kit.h"
#include "screen/screen_texts.h"

namespace zarn {

namespace {

constexpr uint16_t ANIMATION_PAUSE_MS = 50;

void write_at(TextScreen& screen, int16_t row, int16_t column, std::string_view text) {
    screen.set_text_position(row, column);
    screen.put_text(text);
}

// Four boxes growing from the middle of the screen, each shown for a moment.
void play_opening_animation(TextScreen& screen, DosServices& dos) {
    for (int16_t i = 0; i < 4; ++i) {
        draw_box(screen, static_cast<int16_t>(40 - 11 * i), static_cast<int16_t>(12 - i),
                 static_cast<int16_t>(40 + 11 * i), static_cast<int16_t>(12 + i));
        dos.pause_ms(ANIMATION_PAUSE_MS);
    }
}

// The opening screen; the source drive letter when the user goes on (any key
// but ESC), none on ESC.
std::optional<char> show_opening_screen(TextScreen& screen, DosServices& dos) {
    screen.set_video_mode(TEXT_MODE_80X25);
    screen.show_cursor(0);
    // From here the source drive's current directory is its root: the
    // script names its files as "A:file".
    dos.change_directory("\\");
    draw_backdrop(screen);
    play_opening_animation(screen, dos);
    draw_box(screen, 5, 9, 75, 16);
    print_line_table(screen, intro_text, 11, 6);
    screen.set_text_position(20, 5);
    const char source_letter = drive_letter(dos.get_current_drive());
    if (read_installer_key(dos) == KEY_ESC) return std::nullopt;
    return source_letter;
}

// The drive screen; the chosen drive letter, or none on ESC. The source
// drive is never one to choose.
std::optional<char> show_drive_screen(TextScreen& screen, DosServices& dos, char source_letter) {
    draw_backdrop(screen);
    draw_box(screen, 18, 3, 63, 14);
    print_line_table(screen, space_notice, 5, 19);
    write_at(screen, 14, 19, "To continue, select an available drive.");
    write_at(screen, 8, 19, "Your disk availability is as follows:");
    const DriveEligibility eligible = survey_drives(screen, dos, static_cast<int16_t>(source_letter - 64));
    return choose_drive(dos, eligible);
}

// The confirmation box over the path box; true for Y, false for N. Every
// other key, ESC included, is ignored.
bool confirm_target(TextScreen& screen, DosServices& dos, std::string_view composed_path) {
    draw_box(screen, 19, 13, 62, 18);
    write_at(screen, 15, 20, "Zarn will now be installed in the path:");
    write_at(screen, 16, 22, composed_path);
    write_at(screen, 18, 20, "Press Y to confirm, N to change path.");
    for (;;) {
        const uint8_t key = upper_case_key(read_installer_key(dos));
        if (key == 'Y') return true;
        if (key == 'N') return false;
    }
}

int quit(DosServices& dos) {
    dos.console_print(CLOSING_MESSAGE);
    return INSTALL_SUCCEEDED;
}

}  // namespace

int run_installer(TextScreen& screen, DosServices& dos) {
    const std::optional<char> source_letter = show_opening_screen(screen, dos);
    if (!source_letter) return quit(dos);

    for (;;) {
        const std::optional<char> target_letter = show_drive_screen(screen, dos, *source_letter);
        if (!target_letter) return quit(dos);
        const TargetPath path = edit_target_path(screen, dos, *target_letter);
        if (confirm_target(screen, dos, path.composed_text())) {
            return run_install_script(screen, dos, *source_letter, *target_letter, path.typed_text(),
                                      path.composed_text());
        }
    }
}

}  // namespace zarn
