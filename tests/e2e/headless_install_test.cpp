// The whole install with no terminal: dos --headless with the keys typed
// ahead, standard input /dev/null and standard output a file. The screen log
// is read screen by screen, against the screens a terminal shows (tmux) for
// the same install, and the game must come out byte for byte.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "tests/e2e/install_steps.h"
#include "tests/support/run_program.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_files.h"
#include "tests/support/tmux_pane.h"

namespace zarn::test {
namespace {

namespace fs = std::filesystem;

const std::string DOS = DOS_PATH;
const fs::path DEMO_DISKS = DEMO_DISKS_DIR;
const fs::path DEMO_GAME = DEMO_GAME_DIR;
const fs::path DEMO_IMAGES = DEMO_IMAGES_DIR;

// Every key of the install into C:\ZARN from a changer of the four disks,
// with the screens they answer: opening, drive, the path typed one key at a
// time, confirmation, and a swap and a key at each disk prompt.
constexpr char INSTALL_KEYS[] = "xcZARN{Enter}y{Swap}x{Swap}x{Swap}x";
// Which screen of the log each key wait shows (the log has one per key
// read, and one more at the end).
constexpr int OPENING = 0, DRIVE = 1, PATH = 2, CONFIRMATION = 7, DISK_2 = 8, DISK_3 = 10, DISK_4 = 12, CLOSING = 14;
constexpr int SCREEN_COUNT = 15;

const std::string RAN_OUT = "dos: the keys ran out: install got Ctrl-C at a key wait\n";

using Screen = std::vector<std::string>;   // 25 rows of 80 glyphs, UTF-8

size_t glyphs_in(const std::string& utf8) {
    size_t count = 0;
    for (const char c : utf8) count += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    return count;
}

// The screens of a log: each 25 lines of 80 glyphs, then an empty line.
std::vector<Screen> screens_of(const std::string& log) {
    std::vector<Screen> screens;
    Screen screen;
    size_t line_start = 0;
    for (size_t at = log.find('\n'); at != std::string::npos; at = log.find('\n', line_start)) {
        const std::string line = log.substr(line_start, at - line_start);
        line_start = at + 1;
        if (screen.size() == 25) {
            EXPECT_EQ(line, "") << "screen " << screens.size() << " is not followed by an empty line";
            screens.push_back(screen);
            screen.clear();
            continue;
        }
        EXPECT_EQ(glyphs_in(line), 80u) << "screen " << screens.size() << ", row " << screen.size() + 1 << ": " << line;
        screen.push_back(line);
    }
    EXPECT_EQ(line_start, log.size()) << "the log ends in a partial line";
    EXPECT_TRUE(screen.empty()) << "the log ends in a partial screen";
    return screens;
}

std::string dump(const Screen& screen) {
    std::string out;
    for (const std::string& row : screen) out += row + "\n";
    return out;
}

bool shows(const Screen& screen, const std::string& text) {
    for (const std::string& row : screen) {
        if (row.find(text) != std::string::npos) return true;
    }
    return false;
}

// The last row that is not all blanks, with its trailing blanks cut.
std::string last_line(const Screen& screen) {
    for (auto row = screen.rbegin(); row != screen.rend(); ++row) {
        const size_t end = row->find_last_not_of(' ');
        if (end != std::string::npos) return row->substr(0, end + 1);
    }
    return "";
}

std::vector<fs::path> numbered(const fs::path& dir, const std::string& prefix, const std::string& suffix) {
    std::vector<fs::path> disks;
    for (int disk = 1; disk <= 4; ++disk) disks.push_back(dir / (prefix + std::to_string(disk) + suffix));
    return disks;
}

class HeadlessInstall : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(fs::is_regular_file(DEMO_DISKS / "disk1" / "_.QX1")) << "no demo disks in " << DEMO_DISKS;
        fs::create_directory(drive_c_);
    }

    // dos --headless with `keys`, drive A a changer of `disks`, drive C the
    // scratch drive; `more` are further options for dos. Standard input is
    // /dev/null, standard error kept apart.
    RunResult run_headless(const std::string& keys, const std::vector<fs::path>& disks,
                           const std::vector<std::string>& more = {}) {
        std::vector<std::string> argv = {DOS, "--headless", "--keys", keys};
        argv.insert(argv.end(), more.begin(), more.end());
        argv.insert(argv.end(), {"--mount", drive_a_mount(disks), "--mount", "C=" + drive_c_.string(), "--drive", "A",
                                 "install"});
        return run_program({.argv = argv, .merge_stderr = false});
    }

    TempDir temp_;
    const fs::path drive_c_ = fs::path(temp_.path()) / "drive_c";
};

TEST_F(HeadlessInstall, WholeInstallFromDirectories) {
    const RunResult r = run_headless(INSTALL_KEYS, numbered(DEMO_DISKS, "disk", ""));
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    expect_game_installed_in(drive_c_ / "ZARN", DEMO_GAME);
    const std::vector<Screen> screens = screens_of(r.out);
    ASSERT_EQ(screens.size(), static_cast<size_t>(SCREEN_COUNT)) << r.out;
    EXPECT_TRUE(shows(screens[OPENING], "Press any key to continue or ESC to quit.")) << dump(screens[OPENING]);
    EXPECT_TRUE(shows(screens[PATH], "installed in and then press ENTER.")) << dump(screens[PATH]);
    EXPECT_EQ(last_line(screens[DISK_2]), prompt_for(2)) << dump(screens[DISK_2]);
    EXPECT_EQ(screens[DISK_2 + 1], screens[DISK_2]) << "the swap changes nothing on the screen";
    EXPECT_EQ(last_line(screens[CLOSING]), "Type ZARN to play.") << dump(screens[CLOSING]);
}

// The demo's floppy images, the screens to a file of their own: nothing on
// standard output, the images unchanged.
TEST_F(HeadlessInstall, WholeInstallFromImagesWithAScreenLogFile) {
    const std::vector<fs::path> images = numbered(DEMO_IMAGES, "disk", ".img");
    std::vector<std::optional<std::string>> before;
    for (const fs::path& image : images) before.push_back(read_file(image));
    const fs::path log = fs::path(temp_.path()) / "screens.txt";
    const RunResult r = run_headless(INSTALL_KEYS, images, {"--screen-log", log.string()});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, "");
    expect_game_installed_in(drive_c_ / "ZARN", DEMO_GAME);
    const std::vector<Screen> screens = screens_of(read_file(log).value_or(""));
    ASSERT_EQ(screens.size(), static_cast<size_t>(SCREEN_COUNT));
    EXPECT_EQ(last_line(screens[CLOSING]), "Type ZARN to play.") << dump(screens[CLOSING]);
    for (size_t i = 0; i < images.size(); ++i) EXPECT_TRUE(before[i] && read_file(images[i]) == before[i]) << images[i];
}

// A script that stops short at any key wait ends there as Ctrl-C does, with
// one line from dos; the last screen written is that wait's.
TEST_F(HeadlessInstall, KeysRunningOutAtEachKeyWaitEndAsCtrlC) {
    struct Case {
        const char* keys;
        std::string shown;
        bool last_line;   // `shown` is the last line (a disk prompt), not text in a box
    };
    const Case cases[] = {
        {"", "Press any key to continue or ESC to quit.", false},
        {"x", "To continue, select an available drive.", false},
        {"xc", "installed in and then press ENTER.", false},
        {"xcZA", "installed in and then press ENTER.", false},
        {"xcZARN{Enter}", "Press Y to confirm, N to change path.", false},
        {"xcZARN{Enter}y", prompt_for(2), true},
        {"xcZARN{Enter}y{Swap}", prompt_for(2), true},
        {"xcZARN{Enter}y{Swap}x", prompt_for(3), true},
        {"xcZARN{Enter}y{Swap}x{Swap}x", prompt_for(4), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys);
        fs::remove_all(drive_c_);
        fs::create_directory(drive_c_);
        const RunResult r = run_headless(c.keys, numbered(DEMO_DISKS, "disk", ""));
        EXPECT_EQ(r.status, 130);
        EXPECT_EQ(r.err, RAN_OUT);
        const std::vector<Screen> screens = screens_of(r.out);
        ASSERT_FALSE(screens.empty());
        if (c.last_line) {
            EXPECT_EQ(last_line(screens.back()), c.shown) << dump(screens.back());
        } else {
            EXPECT_TRUE(shows(screens.back(), c.shown)) << dump(screens.back());
        }
        EXPECT_FALSE(shows(screens.back(), "Type ZARN to play.")) << dump(screens.back());
    }
}

// The headless screens are the screens a terminal shows: the same install
// in tmux, read at the opening, drive, path, confirmation and disk prompt
// screens and after the end, row for row against the log.
TEST_F(HeadlessInstall, ScreensAreThoseTheTerminalShows) {
    if (!tmux_available()) GTEST_SKIP() << "tmux is not installed";
    const std::vector<fs::path> disks = numbered(DEMO_DISKS, "disk", "");
    const RunResult headless = run_headless(INSTALL_KEYS, disks);
    ASSERT_EQ(headless.status, 0) << headless.err;
    const std::vector<Screen> logged = screens_of(headless.out);
    ASSERT_EQ(logged.size(), static_cast<size_t>(SCREEN_COUNT));
    // The same drive C, emptied, so that the drive screen's free space is
    // the same.
    fs::remove_all(drive_c_);
    fs::create_directory(drive_c_);

    TmuxPane pane(::testing::UnitTest::GetInstance()->current_test_info()->name(),
                  {DOS, "--mount", drive_a_mount(disks), "--mount", "C=" + drive_c_.string(), "--drive", "A", "install"},
                  temp_.path());
    ASSERT_TRUE(pane.started());
    const auto expect_same = [&](int index, int scrolled = 0) {
        SCOPED_TRACE("screen " + std::to_string(index));
        const PaneScreen shown = pane.screen();
        for (int row = 1 + scrolled; row <= 25; ++row) {
            EXPECT_EQ(shown.row_text(row - scrolled), logged[static_cast<size_t>(index)][static_cast<size_t>(row - 1)])
                << "row " << row << "\n" << shown.dump() << "\nlogged:\n" << dump(logged[static_cast<size_t>(index)]);
        }
    };
    wait_for(pane, "Press any key to continue or ESC to quit.");
    expect_same(OPENING);
    pane.send_text("x");
    wait_for(pane, "F: Not Available");
    expect_same(DRIVE);
    pane.send_text("c");
    wait_for(pane, "installed in and then press ENTER.");
    expect_same(PATH);
    pane.send_text("ZARN");
    pane.send_keys("Enter");
    wait_for(pane, "Press Y to confirm, N to change path.");
    expect_same(CONFIRMATION);
    pane.send_text("y");
    const int prompts[] = {DISK_2, DISK_3, DISK_4};
    for (int disk = 2; disk <= 4; ++disk) {
        wait_for(pane, prompt_for(disk), EXPANSION_WAIT);
        expect_same(prompts[disk - 2]);
        answer_prompt(pane, disk, 1, disk);
    }
    ASSERT_EQ(pane.wait_for_status(EXPANSION_WAIT), 0) << pane.capture();
    // Once the installer has ended, the host puts the cursor on a fresh line
    // below row 25, which may scroll the screen up one row.
    const PaneScreen end = pane.screen();
    int closing_row = 25;
    while (closing_row > 0 && end.row_text(closing_row).find("Type ZARN to play.") == std::string::npos) --closing_row;
    int logged_closing = 25;
    while (logged_closing > 0 && logged[CLOSING][static_cast<size_t>(logged_closing - 1)].find("Type ZARN to play.") ==
                                     std::string::npos)
        --logged_closing;
    const int scrolled = logged_closing - closing_row;
    ASSERT_TRUE(scrolled == 0 || scrolled == 1) << "scrolled by " << scrolled << "\n" << end.dump();
    expect_same(CLOSING, scrolled);
    expect_game_installed_in(drive_c_ / "ZARN", DEMO_GAME);
}

// In a terminal, the keys typed ahead answer the first screens, and the
// terminal's keys the ones after them.
TEST_F(HeadlessInstall, InATerminalTheTerminalTypesWhatTheKeysLeave) {
    if (!tmux_available()) GTEST_SKIP() << "tmux is not installed";
    TmuxPane pane(::testing::UnitTest::GetInstance()->current_test_info()->name(),
                  {DOS, "--keys", "xc", "--mount", drive_a_mount(numbered(DEMO_DISKS, "disk", "")), "--mount",
                   "C=" + drive_c_.string(), "--drive", "A", "install"},
                  temp_.path());
    ASSERT_TRUE(pane.started());
    wait_for(pane, "installed in and then press ENTER.");
    pane.send_keys("Enter");
    wait_for(pane, "Press Y to confirm, N to change path.");
    pane.send_keys("C-c");
    EXPECT_EQ(pane.wait_for_status(SCREEN_WAIT), 130) << pane.capture();
    EXPECT_TRUE(fs::is_empty(drive_c_));
}

}  // namespace
}  // namespace zarn::test
