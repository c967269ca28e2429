/*
 * Builds the disk changer's title and the longer line that starts with it, and wraps a title for
 * the terminal.
 */
#include "platform/terminal/terminal_title.h"

namespace zarn::host {

std::string disk_title(char drive_letter, int disk, int disk_count) {
    std::string title(1, drive_letter);
    title += ": disk ";
    title += std::to_string(disk);
    title += " of ";
    title += std::to_string(disk_count);
    return title;
}

std::string changer_line(char drive_letter, int disk, int disk_count) {
    return disk_title(drive_letter, disk, disk_count) + "  Ctrl-F4 or Ctrl-\\: next disk";
}

std::string title_sequence(std::string_view title) {
    std::string s = "\x1b]0;";
    for (char c : title) {
        // Where char is signed, 0xC3 (a UTF-8 lead byte) would be -61 and fail the test against
        // 0x20.
        const auto b = static_cast<unsigned char>(c);
        if (b >= 0x20 && b != 0x7F) s += c;
    }
    s += '\a';
    return s;
}

}  // namespace zarn::host
