/*
 * Scripted key presses go in through a FakeDos, and each case checks both the drive letter
 * choose_drive returns and how many keys it leaves unread. The leftover count catches a choice
 * that reads past the deciding key, or one that stops halfway through an extended key.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "install/drive_survey.h"
#include "tests/fakes/fake_dos.h"
#include "tests/fakes/fake_keys.h"

namespace zarn::test {
namespace {

TEST(ChooseDrive, KeyScripts) {
    struct Case {
        const char* name;
        // Flags run in the order C, D, E, F, so {true, false, true, false} lets only C and E be
        // picked.
        DriveEligibility eligible;
        // An extended key takes two entries, EXT and then its scan code: {EXT, 0x43, 27} is F9
        // followed by ESC.
        std::vector<int16_t> keys;
        // Empty when ESC ended the choice.
        std::optional<char> result;
        // Reading stops at the deciding key: "dx" picks D and leaves the x, so 1.
        std::size_t keys_left;
    };
    const DriveEligibility all{true, true, true, true};
    const DriveEligibility none{false, false, false, false};
    const Case cases[] = {
        {"capital letter of an eligible drive", {false, false, false, true}, keys_of("F"), 'F', 0},
        {"lower case picks like upper case", {true, false, false, false}, keys_of("c"), 'C', 0},
        {"lower case d", {false, true, false, false}, keys_of("dx"), 'D', 1},
        {"ineligible letters are ignored", {true, false, true, false}, keys_of("dDfFe"), 'E', 0},
        {"A, B, G to Z, digits and other characters are ignored", all,
         keys_of("abABghijklmnopqrstuvwxyzGHIJKLMNOPQRSTUVWXYZ0123456789\r\b \\:.") + std::vector<int16_t>{27},
         std::nullopt, 0},
        {"ESC quits even with eligible drives", all,
         keys_of("\x1b"
                 "c"),
         std::nullopt, 1},
        {"with no eligible drive only ESC leaves", none, keys_of("cdefCDEF\r") + std::vector<int16_t>{27}, std::nullopt,
         0},
        {"F9 (scan code C) does not pick drive C",
         {true, false, false, false},
         std::vector<int16_t>{EXT, 0x43, 27},
         std::nullopt,
         0},
        {"F9 and F10 (scan codes C and D) are dropped whole", all, std::vector<int16_t>{EXT, 0x43, EXT, 0x44, 'f'}, 'F',
         0},
        {"arrow keys are dropped whole", all, std::vector<int16_t>{EXT, 'H', EXT, 'K', EXT, 'M', EXT, 'P', 'e'}, 'E',
         0},
        {"a scan code equal to ESC does not quit",
         {true, false, false, false},
         std::vector<int16_t>{EXT, 0x1B, 'c'},
         'C',
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new fake for each case keeps unread keys out of the next one.
        test::FakeDos dos;
        for (int16_t key : c.keys) dos.push_key(key);
        EXPECT_EQ(choose_drive(dos, c.eligible), c.result);
        EXPECT_EQ(dos.keys_left(), c.keys_left);
    }
}

}  // namespace
}  // namespace zarn::test
