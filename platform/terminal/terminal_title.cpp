/*
 * Words the disk changer's state as plain text, and separately wraps a title in the terminal's
 * escape sequence.
 */
#include "platform/terminal/terminal_title.h"

#include "base/visible_text.h"

namespace zarn::host {

std::string disk_title(const DiskShown& shown) {
    std::string title(1, shown.drive_letter);
    title += ": disk ";
    title += std::to_string(shown.disk);
    title += " of ";
    title += std::to_string(shown.disk_count);
    if (!shown.name.empty()) title += ", " + visible_text(shown.name);
    return title;
}

std::string changer_line(const DiskShown& shown) { return disk_title(shown) + "  Ctrl-F4 or Ctrl-\\: next disk"; }

std::string title_sequence(std::string_view title) {
    std::string s = "\x1b]0;";
    for (char c : title) {
        // Unsigned, so bytes from 0x80 up, negative where char is signed, pass the test and UTF-8
        // text stays whole.
        const auto b = static_cast<unsigned char>(c);
        if (b >= 0x20 && b != 0x7F) s += c;
    }
    s += '\a';
    return s;
}

}  // namespace zarn::host
