#include "install/installer_flow.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/to_index.h"
#include "install/install_script.h"
#include "screen/cell_screen.h"
#include "screen/screen_texts.h"
#include "tests/fakes/fake_dos.h"
#include "tests/fakes/screen_rows.h"
#include "tests/install/install_run.h"

namespace zarn::test {
namespace {

using Calls = std::vector<std::string>;

constexpr int16_t ESC = 27;
constexpr disk_free_info ROOMY{65535, 9999, 64, 512};   // 327,647,232 bytes
constexpr disk_free_info CRAMPED{65535, 100, 64, 512};  // 3,276,800 bytes

// The whole screen as the flow should have drawn it, one string per row
// (index 0 unused). Boxes are laid over what is below them as draw_box
// draws them: frame, blank interior, shadow right and below.
struct Picture {
    std::array<std::string, SCREEN_ROWS + 1> rows;

    std::string& row(int r) { return rows[to_index(r)]; }
    const std::string& row(int r) const { return rows[to_index(r)]; }

    // As set_video_mode 3 leaves it.
    static Picture blank() {
        Picture p;
        for (int r = 1; r <= SCREEN_ROWS; ++r) p.row(r) = run(' ', 80);
        return p;
    }
    static Picture backdrop() {
        Picture p = blank();
        p.row(1) = std::string(banner_row);
        for (int r = 2; r <= 23; ++r) p.row(r) = run('\xB0', 80);
        p.row(24) = run('\xB2', 80);
        return p;
    }
    Picture& box(int left, int top, int right, int bottom) {
        const int w = right - left;
        for (int r = top + 1; r < bottom; ++r) {
            row(r) = lay(row(r), left - 1, "\xB3" + run(' ', w) + "\xB3\xDB");
        }
        if (top != bottom) row(top) = lay(row(top), left - 1, "\xDA" + run('\xC4', w) + "\xBF");
        row(bottom) = lay(row(bottom), left - 1, "\xC0" + run('\xC4', w) + "\xD9\xDB");
        row(bottom + 1) = lay(row(bottom + 1), left, run('\xDB', w + 2));
        return *this;
    }
    Picture& text(int r, int column, std::string_view s) {
        row(r) = lay(row(r), column, s);
        return *this;
    }
};

void expect_screen(const CellScreen& screen, const Picture& picture) {
    for (int r = 1; r <= SCREEN_ROWS; ++r) {
        EXPECT_EQ(screen.row_text(r), picture.row(r)) << "row " << r;
    }
}

Picture opening_screen() {
    Picture p = Picture::backdrop();
    p.box(5, 9, 75, 16);
    for (int i = 0; i < 6; ++i) p.text(11 + i, 6, intro_text[static_cast<std::size_t>(i)]);
    return p;
}

// The drive screen before the first drive line is written.
Picture drive_screen() {
    return Picture::backdrop()
        .box(18, 3, 63, 14)
        .text(5, 19, space_notice[0])
        .text(6, 19, space_notice[1])
        .text(14, 19, "To continue, select an available drive.")
        .text(8, 19, "Your disk availability is as follows:");
}

using DriveLines = std::array<std::string_view, 4>;  // C to F

Picture path_box_over(Picture p, const DriveLines& lines, std::string_view field) {
    for (int i = 0; i < 4; ++i) p.text(9 + i, 22, lines[static_cast<std::size_t>(i)]);
    return p.box(21, 16, 61, 22)
        .text(18, 22, "Enter directory that the files will be")
        .text(19, 22, "installed in and then press ENTER.")
        .text(20, 22, "i.e. C:\\ZARN")
        .text(22, 22, field);
}

Picture confirmation_over(Picture p, std::string_view composed) {
    return p.box(19, 13, 62, 18)
        .text(15, 20, "Zarn will now be installed in the path:")
        .text(16, 22, composed)
        .text(18, 20, "Press Y to confirm, N to change path.");
}

long count(const Calls& calls, std::string_view call) {
    return std::count(calls.begin(), calls.end(), std::string(call));
}

// The calls that would mean something was installed or changed.
bool touches_anything(const Calls& calls) {
    for (const std::string& call : calls) {
        for (std::string_view head : {"set_current_drive", "make_directory", "run_command", "start_program",
                                      "delete_file", "open_for_reading"}) {
            if (call.rfind(head, 0) == 0) return true;
        }
    }
    return false;
}

// The installer's machine: a screen with what the DOS prompt left on it, all
// four disks in the source drive, a roomy C and a cramped D; E and F absent.
struct Rig {
    explicit Rig(int16_t source = 1) {
        screen.put_text("A:\\>install");
        dos.current_drive = source;
        test::insert_all_install_disks(dos, source);
        dos.set_disk_free(3, ROOMY);
        dos.set_disk_free(4, CRAMPED);
    }
    // read_key calls so far, counting the one being made.
    long key_waits() const { return count(dos.calls(), "read_key"); }

    CellScreen screen;
    test::FakeDos dos;
};

TEST(InstallerFlow, OpeningAnimationIntroScreenThenDriveScreen) {
    Rig rig;
    rig.dos.push_key('q');
    rig.dos.push_key(ESC);
    int pauses = 0;
    int checks = 0;
    rig.dos.on_call = [&](const std::string& call) {
        if (call == "change_directory \\" && rig.dos.calls().size() == 1) {
            // The screen has been set to mode 3 (cleared) and the cursor is off.
            expect_screen(rig.screen, Picture::blank());
            EXPECT_FALSE(rig.screen.cursor_visible());
            ++checks;
        } else if (call == "pause_ms 50") {
            // Each of the four boxes is on screen for its pause, the earlier
            // ones covered by it.
            SCOPED_TRACE("pause " + std::to_string(pauses));
            const int i = pauses++;
            expect_screen(rig.screen, Picture::backdrop().box(40 - 11 * i, 12 - i, 40 + 11 * i, 12 + i));
            ++checks;
        } else if (call == "read_key" && rig.key_waits() == 1) {
            expect_screen(rig.screen, opening_screen());
            EXPECT_EQ(rig.screen.get_text_position(), (TextPosition{20, 5}));
            EXPECT_FALSE(rig.screen.cursor_visible());
            ++checks;
        } else if (call == "get_disk_free 3") {
            expect_screen(rig.screen, drive_screen());
            ++checks;
        }
    };

    const int status = run_installer(rig.screen, rig.dos);

    EXPECT_EQ(checks, 7);
    const Calls& calls = rig.dos.calls();
    ASSERT_GE(calls.size(), 8u);
    EXPECT_EQ(Calls(calls.begin(), calls.begin() + 8),
              (Calls{"change_directory \\", "pause_ms 50", "pause_ms 50", "pause_ms 50", "pause_ms 50",
                     "get_current_drive", "read_key", "set_critical_error_handler"}));
    EXPECT_EQ(status, INSTALL_SUCCEEDED);
}

TEST(InstallerFlow, BothEscExitsWriteTheClosingMessageAndCreateNothing) {
    constexpr int16_t F9 = -1;  // 0, then its scan code, which is 'C'
    struct Case {
        const char* name;
        std::vector<int16_t> keys;
        long surveys;
        bool on_opening_screen;
    };
    const Case cases[] = {
        {"ESC first", {ESC}, 0, true},
        {"ESC on the drive screen", {'\r', ESC}, 1, false},
        {"ignored drive keys, then ESC", {' ', 'd', 'D', 'e', 'a', 'b', 'g', '3', '\r', F9, ESC}, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        for (int16_t key : c.keys) {
            if (key == F9) {
                rig.dos.push_extended('C');
            } else {
                rig.dos.push_key(key);
            }
        }
        TextPosition printed_at{0, 0};
        rig.dos.on_call = [&](const std::string& call) {
            if (call.rfind("console_print", 0) == 0) printed_at = rig.screen.get_text_position();
        };

        const int status = run_installer(rig.screen, rig.dos);

        EXPECT_EQ(status, INSTALL_SUCCEEDED);
        EXPECT_EQ(rig.dos.console(), test::TYPE_ZARN);
        EXPECT_EQ(rig.dos.calls().back(), test::print(test::TYPE_ZARN));
        EXPECT_FALSE(touches_anything(rig.dos.calls()));
        EXPECT_EQ(count(rig.dos.calls(), "get_disk_free 3"), c.surveys);
        EXPECT_EQ(rig.dos.keys_left(), 0u);
        EXPECT_FALSE(rig.screen.cursor_visible());
        // Written over the screen from where the opening screen left the cursor.
        if (c.on_opening_screen) {
            EXPECT_EQ(printed_at, (TextPosition{20, 5}));
        }
    }
}

// ESC is no way out of the path box or the confirmation box, and on the
// confirmation box only Y and N count, in either case.
TEST(InstallerFlow, ConfirmationTakesOnlyYesOrNo) {
    for (const int16_t yes : {int16_t{'Y'}, int16_t{'y'}}) {
        SCOPED_TRACE(static_cast<char>(yes));
        Rig rig;
        rig.dos.push_keys(" c");
        rig.dos.push_key(ESC);  // in the path box
        rig.dos.push_keys("zarn\r");
        // On the confirmation box: key waits 9 to 17.
        rig.dos.push_key(ESC);
        rig.dos.push_keys("x\r1");
        rig.dos.push_extended('Y');  // scan codes that are letters
        rig.dos.push_extended('N');
        rig.dos.push_key(yes);
        rig.dos.push_keys("   ");  // the three disk prompts

        const DriveLines lines = {"C: 327,647,232 bytes free", "D: 3,276,800 bytes free", "E: Not Available",
                                  "F: Not Available"};
        const Picture confirmation = confirmation_over(path_box_over(drive_screen(), lines, "C:\\ZARN"), "C:\\ZARN");
        int checked = 0;
        rig.dos.on_call = [&](const std::string& call) {
            const long waits = rig.key_waits();
            if (call != "read_key" || waits < 9 || waits > 17) return;
            SCOPED_TRACE("key wait " + std::to_string(waits));
            expect_screen(rig.screen, confirmation);
            EXPECT_FALSE(rig.screen.cursor_visible());
            ++checked;
        };

        const int status = run_installer(rig.screen, rig.dos);

        EXPECT_EQ(checked, 9);
        EXPECT_EQ(status, INSTALL_SUCCEEDED);
        const Calls& calls = rig.dos.calls();
        EXPECT_EQ(count(calls, "get_disk_free 3"), 1);  // never back to the drives
        const auto script = std::find(calls.begin(), calls.end(), "set_current_drive 3");
        ASSERT_NE(script, calls.end());
        Calls expected = {"set_current_drive 3", "change_directory \\",   "change_directory ZARN",
                          "make_directory ZARN", "change_directory ZARN", "change_directory C:\\ZARN"};
        for (const std::string& call : test::copy_and_expand('A')) expected.push_back(call);
        EXPECT_EQ(Calls(script, calls.end()), expected);
        EXPECT_EQ(rig.dos.keys_left(), 0u);
    }
}

// N goes back to the drive screen: everything redrawn, the drives surveyed
// afresh (their free space has changed meanwhile) and the path empty again.
TEST(InstallerFlow, NoStartsOverFromTheDriveScreen) {
    for (const int16_t no : {int16_t{'N'}, int16_t{'n'}}) {
        SCOPED_TRACE(static_cast<char>(no));
        Rig rig(2);  // started from B
        rig.dos.push_keys(" cGAMES\r");
        rig.dos.push_key(no, [&] {
            rig.dos.remove_disk(3);
            rig.dos.set_disk_free(4, ROOMY);
        });
        rig.dos.push_keys("c");  // not available any more: ignored
        rig.dos.push_keys("d");
        rig.dos.push_keys("\r");  // an empty path: the root of D
        rig.dos.push_keys("y   ");

        const DriveLines lines = {"C: Not Available", "D: 327,647,232 bytes free", "E: Not Available",
                                  "F: Not Available"};
        const Picture second_path = path_box_over(drive_screen(), lines, "D:\\");
        int surveys = 0;
        int checked = 0;
        rig.dos.on_call = [&](const std::string& call) {
            if (call == "get_disk_free 3" && ++surveys == 2) {
                expect_screen(rig.screen, drive_screen());
                ++checked;
            }
            if (call != "read_key") return;
            if (rig.key_waits() == 12) {  // the second path box, still empty
                expect_screen(rig.screen, second_path);
                EXPECT_TRUE(rig.screen.cursor_visible());
                EXPECT_EQ(rig.screen.get_text_position(), (TextPosition{22, 25}));
                ++checked;
            } else if (rig.key_waits() == 13) {  // the second confirmation
                expect_screen(rig.screen, confirmation_over(second_path, "D:"));
                ++checked;
            }
        };

        const int status = run_installer(rig.screen, rig.dos);

        EXPECT_EQ(checked, 3);
        EXPECT_EQ(status, INSTALL_SUCCEEDED);
        const Calls& calls = rig.dos.calls();
        for (const char* query : {"get_disk_free 3", "get_disk_free 4", "get_disk_free 5", "get_disk_free 6"}) {
            EXPECT_EQ(count(calls, query), 2) << query;
        }
        const auto script = std::find(calls.begin(), calls.end(), "set_current_drive 4");
        ASSERT_NE(script, calls.end());
        Calls expected = {"set_current_drive 4", "change_directory \\", "change_directory D:"};
        for (const std::string& call : test::copy_and_expand('B')) expected.push_back(call);
        EXPECT_EQ(Calls(script, calls.end()), expected);
        EXPECT_EQ(rig.dos.keys_left(), 0u);
    }
}

TEST(InstallerFlow, InstallOutcomeIsTheProgramsStatus) {
    struct Case {
        const char* name;
        bool second_expando_fails;
        bool target_forbidden;
        int status;
        std::string_view console_ending;
    };
    const Case cases[] = {
        {"complete", false, false, INSTALL_SUCCEEDED, test::TYPE_ZARN},
        {"expando failed", true, false, INSTALL_FAILED, "\n\nInstallation failed: zarn.dat could not be installed.\n"},
        {"target not made", false, true, INSTALL_FAILED, "\n\nCannot create directory C:\\ZARN.\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        if (c.second_expando_fails) {
            rig.dos.push_program_status("expando", 0);
            rig.dos.push_program_status("expando", 255);
        }
        if (c.target_forbidden) rig.dos.forbid_directory(3, "ZARN");
        rig.dos.push_keys(" cZARN\ry   ");

        const int status = run_installer(rig.screen, rig.dos);

        EXPECT_EQ(status, c.status);
        const std::string& console = rig.dos.console();
        ASSERT_GE(console.size(), c.console_ending.size());
        EXPECT_EQ(console.substr(console.size() - c.console_ending.size()), c.console_ending);
        if (c.status != INSTALL_SUCCEEDED) {
            EXPECT_EQ(console.find("Type ZARN"), std::string::npos);
        }
    }
}

}  // namespace
}  // namespace zarn::test
