// The path box: asks for the directory to install into, with a one-line
// editor in the box's bottom border, and composes the full target path.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

#include "screen/text_screen.h"
#include "system/dos_services.h"

namespace zarn {

inline constexpr std::size_t TYPED_PATH_MAX = 34;
inline constexpr std::size_t TARGET_PATH_MAX = 3 + TYPED_PATH_MAX;  // "X:\" + typed path

// Both paths are zero-terminated in buffers sized for their longest form.
struct TargetPath {
    // Capitals, digits and single backslashes, never a leading backslash;
    // it may end with one.
    std::array<char, TYPED_PATH_MAX + 1> typed{};
    // "X:\" and the typed path, without a trailing backslash: "D:" for an
    // empty typed path, "C:\GAMES" for "GAMES\".
    std::array<char, TARGET_PATH_MAX + 1> composed{};

    std::string_view typed_text() const { return typed.data(); }
    std::string_view composed_text() const { return composed.data(); }
};

// Draws the path box over the current screen, shows the cursor and edits the
// typed path in row 22 from column 25 until Enter, then hides the cursor.
// Letters (upper-cased), digits and backslashes are taken up to 34
// characters; Backspace removes the last one and puts the border back. Every
// other key, ESC included, is ignored: there is no way out but Enter.
TargetPath edit_target_path(TextScreen& screen, DosServices& dos, char drive_letter);

}  // namespace zarn
