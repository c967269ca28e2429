// The fixed texts of the installer's screens: the banner of row 1 and the two
// line tables. Characters are code page 437 bytes. A line table is a list of
// lines ended by an empty entry.
#pragma once

#include <array>
#include <string_view>

#include "screen/text_screen.h"

namespace zarn {

inline constexpr std::string_view game_title = "Zarn: Errand to Tallowmarsh";

// Our own line in the banner; it must be exactly 40 characters wide so that
// the banner fills row 1 and no more.
inline constexpr std::string_view credit_notice = "  Installer for the Zarn demo disks     ";
static_assert(credit_notice.size() == 40, "credit_notice must be 40 characters");
static_assert(game_title.size() == 27, "the title fills columns 5 to 31");

namespace detail {

// Row 1: four 0xB2, the title (columns 5-31), five 0xB2, the credit notice
// (columns 37-76), four 0xB2.
constexpr std::array<char, SCREEN_COLUMNS> make_banner_row() {
    std::array<char, SCREEN_COLUMNS> row{};
    std::size_t at = 0;
    const auto fill = [&](std::size_t count) {
        for (std::size_t i = 0; i < count; ++i) row[at++] = '\xB2';
    };
    const auto copy = [&](std::string_view text) {
        for (char c : text) row[at++] = c;
    };
    fill(4);
    copy(game_title);
    fill(5);
    copy(credit_notice);
    fill(4);
    return row;
}

inline constexpr std::array<char, SCREEN_COLUMNS> banner_row_chars = make_banner_row();

}  // namespace detail

inline constexpr std::string_view banner_row{detail::banner_row_chars.data(), detail::banner_row_chars.size()};
static_assert(4 + game_title.size() + 5 + credit_notice.size() + 4 == SCREEN_COLUMNS);

// Printed from row 11 at column 6 on the opening screen; the last line lands
// on the bottom border of the opening box.
inline constexpr std::array<std::string_view, 7> intro_text = {
    "Thank you for purchasing Zarn.  Zarn will now be installed to your",
    "hard drive.  You will be prompted to pick the directory which Zarn",
    "will be copied to.  After the installation is complete, you can then",
    "set your sound card before game play.",
    " ",
    "Press any key to continue or ESC to quit.",
    "",
};

// Printed from row 5 at column 19 on the drive screen.
inline constexpr std::array<std::string_view, 3> space_notice = {
    "Zarn needs 12 megabytes to be installed.",
    "Select a drive to install to (i.e. C or D).",
    "",
};

}  // namespace zarn
