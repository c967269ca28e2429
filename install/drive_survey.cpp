/*
 * Lists drives C to F with their free space, then takes the user's pick. survey_drives sets one
 * flag per drive and choose_drive accepts only letters whose flag is set, so the survey has to run
 * first.
 */
#include "install/drive_survey.h"

#include <string_view>

#include "base/grouped_digits.h"
#include "install/installer_keys.h"

namespace zarn {

namespace {

constexpr int16_t SURVEY_COLUMN = 22;

// Drive 3 (C) lands on row 9, drive 6 (F) on row 12.
constexpr int16_t survey_row(int16_t drive) { return static_cast<int16_t>(drive + 6); }
}  // namespace

uint32_t free_bytes(const disk_free_info& info) {
    // 6,144 clusters of 4 sectors of 512 bytes give 12,582,912, exactly GAME_SPACE_BYTES and so
    // just enough.
    return static_cast<uint32_t>(info.free_clusters) * static_cast<uint32_t>(info.sectors_per_cluster) *
           static_cast<uint32_t>(info.bytes_per_sector);
}

int ignore_critical_error(uint16_t /*device_error*/, uint16_t /*error_code*/, const void* /*device_header*/) {
    return CRITICAL_IGNORE;
}

DriveEligibility survey_drives(TextScreen& screen, DosServices& dos, int16_t source_drive) {
    DriveEligibility eligible{};
    for (int16_t drive = FIRST_SURVEY_DRIVE; drive <= LAST_SURVEY_DRIVE; ++drive) {
        const std::size_t flag = static_cast<std::size_t>(drive - FIRST_SURVEY_DRIVE);
        eligible[flag] = false;
        // Has to precede the query, whose hardware errors it answers.
        dos.set_critical_error_handler(&ignore_critical_error);

        disk_free_info info{};
        const bool known = dos.get_disk_free(drive, info) == 0;
        screen.set_text_position(survey_row(drive), SURVEY_COLUMN);
        if (!known) {
            char line[] = "X: Not Available";
            line[0] = drive_letter(drive);
            screen.put_text(line);
            continue;
        }

        const uint32_t bytes = free_bytes(info);
        eligible[flag] = bytes >= GAME_SPACE_BYTES && drive != source_drive;

        char prefix[] = "X: ";
        prefix[0] = drive_letter(drive);
        screen.put_text(prefix);
        screen.put_text(grouped_digits(bytes));
        screen.put_text(" bytes free");
    }
    return eligible;
}

std::optional<char> choose_drive(DosServices& dos, const DriveEligibility& eligible) {
    for (;;) {
        const uint8_t key = upper_case_key(read_installer_key(dos));
        if (key == KEY_ESC) return std::nullopt;
        // The range test comes first, keeping the index within 0 to 3; with no drive eligible,
        // only ESC ends the loop.
        if (key >= 'C' && key <= 'F' && eligible[static_cast<std::size_t>(key - 'C')]) {
            return static_cast<char>(key);
        }
    }
}

}  // namespace zarn
