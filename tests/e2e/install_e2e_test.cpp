// The whole install, end to end: dos runs install from the demo disks that
// mkdisks made, in an 80x25 tmux pane, with drive C a fresh scratch
// directory. The tests press the keys a user would, read the pane at each
// screen (glyphs, positions, colours, cursor, the terminal's title) and
// check what ends up on drive C.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "screen/screen_texts.h"
#include "tests/e2e/install_steps.h"
#include "tests/support/fat_images.h"
#include "tests/support/run_program.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_files.h"
#include "tests/support/tmux_pane.h"

namespace zarn::test {
namespace {

namespace fs = std::filesystem;

const std::string DOS = DOS_PATH;
const std::string MKDISKS = MKDISKS_PATH;
const fs::path DEMO_DISKS = DEMO_DISKS_DIR;
const fs::path DEMO_GAME = DEMO_GAME_DIR;
const fs::path DEMO_IMAGES = DEMO_IMAGES_DIR;

const std::vector<std::string> TEMPORARY_FILES = {"_.QX1", "_.QX2", "_.QX3", "splice.exe", "expando.exe"};

// The code page 437 glyphs of the screens as the pane shows them.
const std::string HLINE = "\u2500", VLINE = "\u2502", TOP_LEFT = "\u250C", TOP_RIGHT = "\u2510";
const std::string BOTTOM_LEFT = "\u2514", BOTTOM_RIGHT = "\u2518", BLOCK = "\u2588";
const std::string LIGHT_SHADE = "\u2591", DARK_SHADE = "\u2593";

std::string repeat(const std::string& glyph, int count) {
    std::string out;
    for (int i = 0; i < count; ++i) out += glyph;
    return out;
}

size_t count_of(const std::string& haystack, const std::string& needle) {
    size_t count = 0;
    for (size_t at = haystack.find(needle); at != std::string::npos; at = haystack.find(needle, at + 1)) ++count;
    return count;
}

// A box drawn by draw_box(left, top, right, bottom): white frame on blue
// from column left-1 to right, black shadow one column right and one row
// below. `bottom_has_prompt` leaves the bottom frame row to the caller,
// when a prompt is written over it.
void expect_box(const PaneScreen& screen, int left, int top, int right, int bottom, bool bottom_has_prompt) {
    SCOPED_TRACE("box " + std::to_string(left) + "," + std::to_string(top) + "," + std::to_string(right) + "," +
                 std::to_string(bottom));
    EXPECT_EQ(screen.text(top, left - 1, right - left + 2), TOP_LEFT + repeat(HLINE, right - left) + TOP_RIGHT);
    if (!bottom_has_prompt) {
        EXPECT_EQ(screen.text(bottom, left - 1, right - left + 2),
                  BOTTOM_LEFT + repeat(HLINE, right - left) + BOTTOM_RIGHT);
    }
    EXPECT_EQ(screen.at(bottom, left - 1).glyph, BOTTOM_LEFT);
    EXPECT_EQ(screen.at(bottom, right).glyph, BOTTOM_RIGHT);
    for (int row = top + 1; row < bottom; ++row) {
        EXPECT_EQ(screen.at(row, left - 1).glyph, VLINE) << "row " << row;
        EXPECT_EQ(screen.at(row, right).glyph, VLINE) << "row " << row;
    }
    for (int column = left - 1; column <= right; ++column) {
        for (int row : {top, bottom}) {
            EXPECT_EQ(screen.at(row, column).fg, ANSI_BRIGHT_WHITE) << row << "," << column;
            EXPECT_EQ(screen.at(row, column).bg, ANSI_BLUE) << row << "," << column;
        }
    }
    // The shadow: column right+1 on rows top+1 .. bottom+1, and row bottom+1
    // from column left to right+1; solid black cells.
    std::vector<std::pair<int, int>> shadow;
    for (int row = top + 1; row <= bottom + 1; ++row) shadow.emplace_back(row, right + 1);
    for (int column = left; column <= right; ++column) shadow.emplace_back(bottom + 1, column);
    for (const auto& [row, column] : shadow) {
        const Cell& cell = screen.at(row, column);
        EXPECT_EQ(cell.glyph, BLOCK) << "shadow " << row << "," << column;
        EXPECT_EQ(cell.fg, ANSI_BLACK) << "shadow " << row << "," << column;
        EXPECT_EQ(cell.bg, ANSI_BLUE) << "shadow " << row << "," << column;
    }
}

// Text at its place, white on blue.
void expect_text(const PaneScreen& screen, int row, int column, const std::string& text) {
    EXPECT_EQ(screen.text(row, column, static_cast<int>(text.size())), text) << "at " << row << "," << column;
    for (int k = 0; k < static_cast<int>(text.size()); ++k) {
        EXPECT_EQ(screen.at(row, column + k).fg, ANSI_BRIGHT_WHITE) << "at " << row << "," << column + k;
        EXPECT_EQ(screen.at(row, column + k).bg, ANSI_BLUE) << "at " << row << "," << column + k;
    }
}

// Rows 1-24 of every installer screen lie on blue.
void expect_all_on_blue(const PaneScreen& screen) {
    int off_blue = 0;
    for (int row = 1; row <= 24; ++row) {
        for (int column = 1; column <= 80; ++column) off_blue += screen.at(row, column).bg != ANSI_BLUE;
    }
    EXPECT_EQ(off_blue, 0) << screen.dump();
}

class InstallInTmux : public ::testing::Test {
protected:
    void expect_only_zarn_dat_failed(const std::vector<fs::path>& disks,
                                     const std::vector<std::string>& before_dos = {});

    void SetUp() override {
        if (!tmux_available()) GTEST_SKIP() << "tmux is not installed";
        ASSERT_TRUE(fs::is_regular_file(DEMO_DISKS / "disk1" / "_.QX1")) << "no demo disks in " << DEMO_DISKS;
        drive_c_ = scratch_ / "drive_c";
        fs::create_directory(drive_c_);
    }
    void TearDown() override {
        pane_.reset();  // ends the tmux server and what runs in it first
    }

    static std::string test_name() { return ::testing::UnitTest::GetInstance()->current_test_info()->name(); }

    // Copies of the demo disks in the scratch directory: four disk
    // directories, or all files in one.
    std::vector<fs::path> copy_disks() {
        std::vector<fs::path> disks;
        for (int disk = 1; disk <= 4; ++disk) {
            const fs::path to = scratch_ / ("disk" + std::to_string(disk));
            fs::copy(DEMO_DISKS / ("disk" + std::to_string(disk)), to, fs::copy_options::recursive);
            disks.push_back(to);
        }
        return disks;
    }
    fs::path merge_disks() {
        const fs::path all = scratch_ / "all_disks";
        fs::create_directory(all);
        for (int disk = 1; disk <= 4; ++disk) {
            for (const fs::directory_entry& entry :
                 fs::directory_iterator(DEMO_DISKS / ("disk" + std::to_string(disk))))
                fs::copy(entry.path(), all / entry.path().filename());
        }
        return all;
    }
    // 1.44M images of the demo disks, made by mkfs.fat and mcopy, names in
    // capitals as on real disks; with their bytes, to show them unchanged.
    std::vector<fs::path> image_disks() {
        std::vector<fs::path> images;
        for (int disk = 1; disk <= 4; ++disk) {
            const std::string name = "disk" + std::to_string(disk) + ".img";
            EXPECT_TRUE(image_of_directory(temp_, DEMO_DISKS / ("disk" + std::to_string(disk)), name));
            images.push_back(scratch_ / name);
        }
        remember_images(images);
        return images;
    }
    // The demo disks as the build made them with mkdisks --images.
    std::vector<fs::path> demo_images() {
        std::vector<fs::path> images;
        for (int disk = 1; disk <= 4; ++disk) images.push_back(DEMO_IMAGES / ("disk" + std::to_string(disk) + ".img"));
        remember_images(images);
        return images;
    }
    void remember_images(const std::vector<fs::path>& images) {
        for (const fs::path& image : images) image_bytes_.push_back(read_file(image).value_or(""));
    }
    void expect_images_unchanged(const std::vector<fs::path>& images) {
        for (size_t i = 0; i < images.size(); ++i) {
            EXPECT_TRUE(read_file(images[i]) == image_bytes_[i]) << images[i] << " changed";
        }
    }
    static std::vector<fs::path> demo_disks() {
        std::vector<fs::path> disks;
        for (int disk = 1; disk <= 4; ++disk) disks.push_back(DEMO_DISKS / ("disk" + std::to_string(disk)));
        return disks;
    }

    // dos with drive A over `disks` (a changer when more than one), drive C
    // the scratch drive, install started from A; `environment` (NAME=VALUE)
    // set for dos on top of the pane's; `before_dos` a command that starts
    // the rest (prlimit ... --).
    void start(const std::vector<fs::path>& disks, const std::vector<std::string>& environment = {},
               const std::vector<std::string>& before_dos = {}) {
        start_dos({"--mount", drive_a_mount(disks), "--mount", "C=" + drive_c_.string(), "--drive", "A"}, environment,
                  before_dos);
    }
    // dos with `options` (mounts, current drive) running install.
    void start_dos(const std::vector<std::string>& options, const std::vector<std::string>& environment = {},
                   const std::vector<std::string>& before_dos = {}) {
        std::vector<std::string> command = before_dos;
        command.push_back("env");
        command.insert(command.end(), environment.begin(), environment.end());
        command.push_back(DOS);
        command.insert(command.end(), options.begin(), options.end());
        command.push_back("install");
        pane_ = std::make_unique<TmuxPane>(test_name(), command, scratch_.string());
        ASSERT_TRUE(pane_->started());
    }

    // The terminal as it was before: the same modes and a visible cursor.
    void expect_terminal_restored() {
        EXPECT_FALSE(pane_->stty_before().empty());
        EXPECT_EQ(pane_->stty_after(), pane_->stty_before());
        EXPECT_EQ(pane_->display("#{cursor_flag}"), "1");
    }

    TempDir temp_;
    const fs::path scratch_ = temp_.path();
    std::vector<std::string> image_bytes_;
    fs::path drive_c_;
    std::unique_ptr<TmuxPane> pane_;
};

// The whole install from a disk changer, every screen read on the way.
TEST_F(InstallInTmux, ChangerInstallShowsEachScreenAndInstallsTheGame) {
    start(demo_disks());

    // Opening screen.
    wait_for(*pane_, "Press any key to continue or ESC to quit.");
    {
        const PaneScreen screen = pane_->screen();
        SCOPED_TRACE(screen.dump());
        EXPECT_EQ(screen.row_text(1), repeat(DARK_SHADE, 4) + "Zarn: Errand to Tallowmarsh" + repeat(DARK_SHADE, 5) +
                                          std::string(zarn::credit_notice) + repeat(DARK_SHADE, 4));
        for (int row : {2, 8, 18, 23}) EXPECT_EQ(screen.row_text(row), repeat(LIGHT_SHADE, 80)) << "row " << row;
        EXPECT_EQ(screen.row_text(24), repeat(DARK_SHADE, 80));
        EXPECT_EQ(screen.row_text(25), std::string(80, ' '));
        expect_all_on_blue(screen);
        expect_box(screen, 5, 9, 75, 16, true);
        EXPECT_EQ(screen.text(17, 4, 1), LIGHT_SHADE);  // the shadow row starts at the box's interior
        expect_text(screen, 11, 6, "Thank you for purchasing Zarn.  Zarn will now be installed to your");
        expect_text(screen, 12, 6, "hard drive.  You will be prompted to pick the directory which Zarn");
        expect_text(screen, 13, 6, "will be copied to.  After the installation is complete, you can then");
        expect_text(screen, 14, 6, "set your sound card before game play.");
        expect_text(screen, 15, 5, std::string(70, ' '));
        // The last line stands on the bottom border, with the frame showing
        // on both sides.
        EXPECT_EQ(screen.text(16, 4, 72),
                  BOTTOM_LEFT + HLINE + "Press any key to continue or ESC to quit." + repeat(HLINE, 28) + BOTTOM_RIGHT);
        EXPECT_EQ(pane_->display("#{cursor_flag}"), "0");
        EXPECT_EQ(pane_->display("#{pane_title}"), "A: disk 1 of 4, disk1");
    }

    // Drive screen.
    pane_->send_text("x");
    wait_for(*pane_, "F: Not Available");
    {
        const PaneScreen screen = pane_->screen();
        SCOPED_TRACE(screen.dump());
        expect_all_on_blue(screen);
        expect_box(screen, 18, 3, 63, 14, true);
        expect_text(screen, 5, 19, "Zarn needs 12 megabytes to be installed.");
        expect_text(screen, 6, 19, "Select a drive to install to (i.e. C or D).");
        expect_text(screen, 8, 19, "Your disk availability is as follows:");
        EXPECT_EQ(screen.text(14, 17, 47),
                  BOTTOM_LEFT + HLINE + "To continue, select an available drive." + repeat(HLINE, 5) + BOTTOM_RIGHT);
        // C is the scratch directory: the host's free space, counted in DOS
        // clusters of 64 sectors of 512 bytes, at most 65535 of them.
        const std::string c_line = screen.text(9, 22, 30);
        std::smatch match;
        ASSERT_TRUE(std::regex_match(c_line, match, std::regex(R"(C: (\d{1,3}(?:,\d{3})*) bytes free *)"))) << c_line;
        std::string digits = match[1];
        digits.erase(std::remove(digits.begin(), digits.end(), ','), digits.end());
        const unsigned long long free_bytes = std::stoull(digits);
        EXPECT_GE(free_bytes, 12ull << 20);
        EXPECT_LE(free_bytes, 65535ull * 64 * 512);
        EXPECT_EQ(free_bytes % (64 * 512), 0u);
        expect_text(screen, 10, 22, "D: Not Available");
        expect_text(screen, 11, 22, "E: Not Available");
        expect_text(screen, 12, 22, "F: Not Available");
    }

    // Path box: a typed path, lower case and a backslash included.
    pane_->send_text("c");
    wait_for(*pane_, "installed in and then press ENTER.");
    pane_->send_text("games\\zarn");
    wait_for(*pane_, "C:\\GAMES\\ZARN");
    {
        const PaneScreen screen = pane_->screen();
        SCOPED_TRACE(screen.dump());
        expect_box(screen, 21, 16, 61, 22, true);
        expect_text(screen, 18, 22, "Enter directory that the files will be");
        expect_text(screen, 19, 22, "installed in and then press ENTER.");
        expect_text(screen, 20, 22, "i.e. C:\\ZARN");
        // The field lies in the bottom border: the frame shows left and right of it.
        EXPECT_EQ(screen.text(22, 20, 42), BOTTOM_LEFT + HLINE + "C:\\GAMES\\ZARN" + repeat(HLINE, 26) + BOTTOM_RIGHT);
        EXPECT_EQ(pane_->display("#{cursor_flag}"), "1");
        // The cursor stands just after the typed text: row 22, column 35.
        EXPECT_EQ(pane_->display("#{cursor_y},#{cursor_x}"), "21,34");
    }

    // Confirmation box, over the path box.
    pane_->send_keys("Enter");
    wait_for(*pane_, "Press Y to confirm, N to change path.");
    {
        const PaneScreen screen = pane_->screen();
        SCOPED_TRACE(screen.dump());
        expect_all_on_blue(screen);
        expect_box(screen, 19, 13, 62, 18, true);
        expect_text(screen, 15, 20, "Zarn will now be installed in the path:");
        expect_text(screen, 16, 22, "C:\\GAMES\\ZARN");
        EXPECT_EQ(screen.text(18, 18, 45),
                  BOTTOM_LEFT + HLINE + "Press Y to confirm, N to change path." + repeat(HLINE, 5) + BOTTOM_RIGHT);
        EXPECT_EQ(pane_->display("#{cursor_flag}"), "0");
    }

    // The install, with a disk swap at each prompt.
    pane_->send_text("y");
    swap_in_each_disk(*pane_);
    ASSERT_EQ(pane_->wait_for_status(EXPANSION_WAIT), 0) << pane_->capture();

    const std::string history = pane_->history();
    for (int disk = 2; disk <= 4; ++disk) EXPECT_EQ(count_of(history, prompt_for(disk)), 1u) << history;
    EXPECT_NE(pane_->capture().find("Type ZARN to play."), std::string::npos) << pane_->capture();
    EXPECT_EQ(count_of(history, "Decompress In Progress.  Please Be Patient..."), 3u) << history;
    expect_game_installed_in(drive_c_ / "GAMES" / "ZARN", DEMO_GAME);
    EXPECT_EQ(names_in(drive_c_), std::set<std::string>{"GAMES"});
    expect_terminal_restored();
}

// All four disks in one directory: no swapping; each prompt still comes
// once and waits for a key. An empty path installs into C's root.
TEST_F(InstallInTmux, AllDisksInOneDirectoryInstallWithoutSwapping) {
    start({merge_disks()});
    wait_for(*pane_, "Press any key to continue or ESC to quit.");
    pane_->send_text("x");
    wait_for(*pane_, "To continue, select an available drive.");
    pane_->send_text("c");
    wait_for(*pane_, "installed in and then press ENTER.");
    pane_->send_keys("Enter");
    wait_for(*pane_, "Press Y to confirm, N to change path.");
    {
        const PaneScreen screen = pane_->screen();
        EXPECT_EQ(screen.text(16, 22, 4), "C:  ") << screen.dump();
    }
    pane_->send_text("y");
    for (int disk = 2; disk <= 4; ++disk) {
        wait_for(*pane_, prompt_for(disk), EXPANSION_WAIT);
        pane_->send_text("x");
    }
    ASSERT_EQ(pane_->wait_for_status(EXPANSION_WAIT), 0) << pane_->capture();
    const std::string history = pane_->history();
    for (int disk = 2; disk <= 4; ++disk) EXPECT_EQ(count_of(history, prompt_for(disk)), 1u) << history;
    EXPECT_NE(pane_->capture().find("Type ZARN to play."), std::string::npos) << pane_->capture();
    expect_game_installed_in(drive_c_, DEMO_GAME);
    expect_terminal_restored();
}

// Disks made with --programs: disk 1 holds the user's own files, here
// scripts that would leave a mark if the host ran them. dos runs its own
// install, expando and splice for them, and the install comes out the same.
TEST_F(InstallInTmux, DisksWithTheUsersProgramsInstallWithTheHostPrograms) {
    const fs::path programs = scratch_ / "my_programs";
    const fs::path mark = scratch_ / "ran";
    for (const char* name : {"install", "expando", "splice"})
        write_file(programs / name, "#!/bin/sh\necho " + std::string(name) + " >> '" + mark.string() + "'\nexit 3\n",
                   0755);
    const fs::path disks = scratch_ / "my_disks";
    const RunResult made =
        run_program({.argv = {MKDISKS, "--programs", programs.string(), DEMO_GAME.string(), disks.string()}});
    ASSERT_EQ(made.status, 0) << made.out;
    ASSERT_EQ(read_file(disks / "disk1" / "splice.exe"), read_file(programs / "splice"));
    std::vector<fs::path> changer;
    for (int disk = 1; disk <= 4; ++disk) changer.push_back(disks / ("disk" + std::to_string(disk)));
    start(changer);
    go_to_install(*pane_, "ZARN");
    swap_in_each_disk(*pane_);
    ASSERT_EQ(pane_->wait_for_status(EXPANSION_WAIT), 0) << pane_->capture();
    EXPECT_NE(pane_->capture().find("Type ZARN to play."), std::string::npos) << pane_->capture();
    expect_game_installed_in(drive_c_ / "ZARN", DEMO_GAME);
    EXPECT_FALSE(fs::exists(mark)) << read_file(mark).value_or("");
}

// Four floppy images in the changer, as a user's disk images come: the same
// install, and the images are never written.
TEST_F(InstallInTmux, FourImagesInstallThroughTheChanger) {
    SKIP_WITHOUT_FAT_TOOLS();
    const std::vector<fs::path> images = image_disks();
    start(images);
    go_to_install(*pane_, "ZARN");
    swap_in_each_disk(*pane_);
    ASSERT_EQ(pane_->wait_for_status(EXPANSION_WAIT), 0) << pane_->capture();
    EXPECT_NE(pane_->capture().find("Type ZARN to play."), std::string::npos) << pane_->capture();
    expect_game_installed_in(drive_c_ / "ZARN", DEMO_GAME);
    expect_images_unchanged(images);
    expect_terminal_restored();
}

// The demo images that mkdisks --images made, mounted where the build left
// them, as the README's example does.
TEST_F(InstallInTmux, DemoImagesInstallThroughTheChanger) {
    const std::vector<fs::path> images = demo_images();
    for (size_t i = 0; i < images.size(); ++i) ASSERT_FALSE(image_bytes_[i].empty()) << "no demo image " << images[i];
    start(images);
    go_to_install(*pane_, "ZARN");
    swap_in_each_disk(*pane_);
    ASSERT_EQ(pane_->wait_for_status(EXPANSION_WAIT), 0) << pane_->capture();
    expect_game_installed_in(drive_c_ / "ZARN", DEMO_GAME);
    expect_images_unchanged(images);
}

// The demo's zip of its four images (the build's demo/zarn-disks.zip) is a
// changer over them: the same install with a swap at each prompt, the zip
// left as it was.
TEST_F(InstallInTmux, DemoZipOfImagesInstallsThroughTheChanger) {
    const fs::path zip = DEMO_ZIP;
    ASSERT_TRUE(fs::is_regular_file(zip)) << "no demo zip " << zip;
    remember_images({zip});
    start({zip});
    go_to_install(*pane_, "ZARN");
    swap_in_each_disk(*pane_);
    ASSERT_EQ(pane_->wait_for_status(EXPANSION_WAIT), 0) << pane_->capture();
    expect_game_installed_in(drive_c_ / "ZARN", DEMO_GAME);
    expect_images_unchanged({zip});
}

// Zips made by zip of the disks as top folders, and of all their files in
// one, install as the directories do: the folders through the changer, the
// flat one with a key at each prompt.
TEST_F(InstallInTmux, ZipsOfFoldersAndOfAllFilesInstall) {
    if (run_program({.argv = {"sh", "-c", "command -v zip"}}).status != 0) GTEST_SKIP() << "needs zip";
    const fs::path folders = scratch_ / "folders.zip";
    const RunResult made = run_program(
        {.argv = {"zip", "-qr", folders.string(), "disk1", "disk2", "disk3", "disk4"}, .cwd = DEMO_DISKS.string()});
    ASSERT_EQ(made.status, 0) << made.out;
    start({folders});
    go_to_install(*pane_, "ZARN");
    swap_in_each_disk(*pane_);
    ASSERT_EQ(pane_->wait_for_status(EXPANSION_WAIT), 0) << pane_->capture();
    expect_game_installed_in(drive_c_ / "ZARN", DEMO_GAME);

    const fs::path all = merge_disks();
    const fs::path flat = scratch_ / "flat.zip";
    ASSERT_EQ(run_program({.argv = {"zip", "-qr", flat.string(), "."}, .cwd = all.string()}).status, 0);
    fs::remove_all(drive_c_);
    fs::create_directory(drive_c_);
    pane_.reset();
    start({flat});
    go_to_install(*pane_, "ZARN");
    for (int disk = 2; disk <= 4; ++disk) {
        wait_for(*pane_, prompt_for(disk), EXPANSION_WAIT);
        pane_->send_text("x");
    }
    ASSERT_EQ(pane_->wait_for_status(EXPANSION_WAIT), 0) << pane_->capture();
    expect_game_installed_in(drive_c_ / "ZARN", DEMO_GAME);
}

// dos --auto-swap: the whole install with only a key at each prompt and no
// swap key, from directories, images and the demo's zip; the title says
// which disk went in, and each prompt comes once (a wrong disk would bring
// it again).
TEST_F(InstallInTmux, AutoSwapInstallsWithAKeyAtEachPrompt) {
    SKIP_WITHOUT_FAT_TOOLS();
    const std::vector<std::vector<fs::path>> sets = {copy_disks(), image_disks(), {fs::path(DEMO_ZIP)}};
    for (size_t set = 0; set < sets.size(); ++set) {
        SCOPED_TRACE(sets[set][0]);
        fs::remove_all(drive_c_);
        fs::create_directory(drive_c_);
        pane_.reset();
        start_dos(
            {"--mount", drive_a_mount(sets[set]), "--mount", "C=" + drive_c_.string(), "--drive", "A", "--auto-swap"});
        go_to_install(*pane_, "ZARN");
        for (int disk = 2; disk <= 4; ++disk) {
            wait_for(*pane_, prompt_for(disk), EXPANSION_WAIT);
            pane_->send_text("x");
            // After disk 4 the install runs to its end, which puts the
            // title back: only the swaps to disks 2 and 3 can be seen there.
            if (disk == 4) continue;
            const std::string title = "A: disk " + std::to_string(disk) + " of 4, ";
            ASSERT_TRUE(
                TmuxPane::poll([&] { return pane_->display("#{pane_title}").starts_with(title); }, EXPANSION_WAIT))
                << "title: " << pane_->display("#{pane_title}") << ", wanted " << title;
        }
        ASSERT_EQ(pane_->wait_for_status(EXPANSION_WAIT), 0) << pane_->capture();
        const std::string history = pane_->history();
        for (int disk = 2; disk <= 4; ++disk) EXPECT_EQ(count_of(history, prompt_for(disk)), 1u) << history;
        expect_game_installed_in(drive_c_ / "ZARN", DEMO_GAME);
    }
}

// A changer mixing images and directories.
TEST_F(InstallInTmux, MixedChangerOfImagesAndDirectories) {
    SKIP_WITHOUT_FAT_TOOLS();
    const std::vector<fs::path> images = image_disks();
    const std::vector<fs::path> dirs = demo_disks();
    start({images[0], dirs[1], images[2], dirs[3]});
    go_to_install(*pane_, "ZARN");
    swap_in_each_disk(*pane_);
    ASSERT_EQ(pane_->wait_for_status(EXPANSION_WAIT), 0) << pane_->capture();
    expect_game_installed_in(drive_c_ / "ZARN", DEMO_GAME);
    expect_images_unchanged(images);
}

// ESC on the opening screen: the closing message, written from row 20,
// column 5 (two line breaks first, so it lands on row 22), over the screen
// as it is; nothing made. When the installer has ended, the host puts the
// cursor on a fresh line below row 25, which may scroll the screen up one
// row: the rows are read relative to the backdrop's last row (row 24).
TEST_F(InstallInTmux, EscOnTheOpeningScreenEndsWithTheClosingMessage) {
    start(demo_disks());
    wait_for(*pane_, "Press any key to continue or ESC to quit.");
    pane_->send_keys("Escape");
    ASSERT_EQ(pane_->wait_for_status(SCREEN_WAIT), 0) << pane_->capture();
    const PaneScreen screen = pane_->screen();
    SCOPED_TRACE(screen.dump());
    int row24 = PaneScreen::ROWS;
    while (row24 > 0 && screen.row_text(row24) != repeat(DARK_SHADE, 80)) --row24;
    const int scrolled = 24 - row24;
    ASSERT_TRUE(scrolled == 0 || scrolled == 1) << "scrolled by " << scrolled;
    const auto row = [&](int r) { return r - scrolled; };
    EXPECT_EQ(screen.row_text(row(20)), repeat(LIGHT_SHADE, 80));
    EXPECT_EQ(screen.row_text(row(21)), repeat(LIGHT_SHADE, 80));
    EXPECT_EQ(screen.row_text(row(22)), "Type ZARN to play." + repeat(LIGHT_SHADE, 62));
    expect_text(screen, row(22), 1, "Type ZARN to play.");
    EXPECT_EQ(screen.row_text(row(23)), repeat(LIGHT_SHADE, 80));
    // The opening screen is not cleared.
    expect_box(screen, 5, row(9), 75, row(16), true);
    EXPECT_EQ(screen.text(row(16), 6, 41), "Press any key to continue or ESC to quit.");
    EXPECT_TRUE(fs::is_empty(drive_c_));
    expect_terminal_restored();
}

// The opening screen survives the terminal shrinking below 80x25 (a one-line
// request to enlarge it meanwhile) and growing back, every row of it; after
// the installer ends, the window title is the one from before dos started.
TEST_F(InstallInTmux, ResizeRedrawsTheOpeningScreenAndTheTitleIsPutBackAtTheEnd) {
    const std::string title_before = [] {
        char host[256] = {};
        gethostname(host, sizeof host - 1);
        return std::string(host);
    }();
    start(demo_disks());
    wait_for(*pane_, "Press any key to continue or ESC to quit.");
    EXPECT_EQ(pane_->display("#{pane_title}"), "A: disk 1 of 4, disk1");
    const std::string before = pane_->capture();
    pane_->resize(60, 20);
    wait_for(*pane_, "Please enlarge the terminal to at least 80x25 (now 60x20)");
    pane_->resize(80, 25);
    EXPECT_TRUE(TmuxPane::poll([&] { return pane_->capture() == before; }, SCREEN_WAIT)) << pane_->capture();
    const PaneScreen screen = pane_->screen();
    for (int row = 21; row <= 23; ++row) EXPECT_EQ(screen.row_text(row), repeat(LIGHT_SHADE, 80)) << row;
    EXPECT_EQ(screen.row_text(24), repeat(DARK_SHADE, 80));
    pane_->send_keys("Escape");
    ASSERT_EQ(pane_->wait_for_status(SCREEN_WAIT), 0) << pane_->capture();
    EXPECT_EQ(pane_->display("#{pane_title}"), title_before);
    expect_terminal_restored();
}

// C typed on the drive screen while the terminal asks to be enlarged picks
// no drive: through a second small size and back at 80x25 the drive screen
// is as it was. C typed once it is shown again picks drive C.
TEST_F(InstallInTmux, KeysTypedWhileTheTerminalIsTooSmallAnswerNothing) {
    start(demo_disks());
    wait_for(*pane_, "Press any key to continue or ESC to quit.");
    pane_->send_text("x");
    wait_for(*pane_, "To continue, select an available drive.");
    const std::string before = pane_->capture();
    pane_->resize(60, 20);
    wait_for(*pane_, "Please enlarge the terminal to at least 80x25 (now 60x20)");
    pane_->send_text("c");
    pane_->resize(70, 22);
    wait_for(*pane_, "Please enlarge the terminal to at least 80x25 (now 70x22)");
    pane_->resize(80, 25);
    EXPECT_TRUE(TmuxPane::poll([&] { return pane_->capture() == before; }, SCREEN_WAIT)) << pane_->capture();
    pane_->send_text("c");
    wait_for(*pane_, "installed in and then press ENTER.");
}

// A locale that is not UTF-8: the opening screen's shades and frame come
// from the terminal's line-drawing set, its texts as they are, and no byte
// above 127 reaches the terminal (a UTF-8 terminal would show it as garbage).
TEST_F(InstallInTmux, OutsideUtf8TheScreenIsDrawnWithTheLineDrawingSet) {
    start(demo_disks(), {"LC_ALL=C"});
    wait_for(*pane_, "Press any key to continue or ESC to quit.");
    const std::string capture = pane_->capture_with_escapes();
    SCOPED_TRACE(capture);
    const auto row = [&](int r, int from, int count) {
        const std::vector<std::pair<char, bool>> cells = line_drawing_cells(capture, r);
        std::string chars, marks;
        for (int i = from - 1; i < from - 1 + count && i < static_cast<int>(cells.size()); ++i) {
            chars += cells[static_cast<size_t>(i)].first;
            marks += cells[static_cast<size_t>(i)].second ? '^' : ' ';
        }
        return std::pair{chars, marks};
    };
    const std::string title = "Zarn: Errand to Tallowmarsh";
    const std::string credit(zarn::credit_notice);
    EXPECT_EQ(row(1, 1, 80), std::pair(std::string(4, 'a') + title + std::string(5, 'a') + credit + std::string(4, 'a'),
                                       std::string(4, '^') + std::string(title.size(), ' ') + std::string(5, '^') +
                                           std::string(credit.size(), ' ') + std::string(4, '^')));
    EXPECT_EQ(row(2, 1, 80), std::pair(std::string(80, 'a'), std::string(80, '^')));
    const std::string prompt = "Press any key to continue or ESC to quit.";
    EXPECT_EQ(row(16, 4, 72), std::pair("mq" + prompt + std::string(28, 'q') + "j",
                                        "^^" + std::string(prompt.size(), ' ') + std::string(29, '^')));
    const auto high =
        std::find_if(capture.begin(), capture.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
    EXPECT_EQ(high, capture.end()) << "a byte above 127 on the terminal";
    pane_->send_keys("Escape");
    ASSERT_EQ(pane_->wait_for_status(SCREEN_WAIT), 0) << pane_->capture();
    expect_terminal_restored();
}

// A key at a disk prompt with the wrong disk in: the prompt comes again,
// after every key, until the disk with the piece is in. Ctrl-F4 wraps round
// from the last disk to the first; Ctrl-\ swaps as Ctrl-F4 does.
TEST_F(InstallInTmux, WrongDiskRepeatsThePrompt) {
    start(demo_disks());
    go_to_install(*pane_, "ZARN");
    wait_for(*pane_, prompt_for(2), EXPANSION_WAIT);
    pane_->send_text("x");  // disk 1 is still in
    ASSERT_TRUE(TmuxPane::poll([&] { return count_of(pane_->history(), prompt_for(2)) == 2; }, SCREEN_WAIT))
        << pane_->history();
    pane_->send_ctrl_f4();
    pane_->send_ctrl_backslash();  // disk 3: still not the one
    answer_prompt(*pane_, 2, 0, 3);
    ASSERT_TRUE(TmuxPane::poll([&] { return count_of(pane_->history(), prompt_for(2)) == 3; }, SCREEN_WAIT))
        << pane_->history();
    answer_prompt(*pane_, 2, 3, 2);  // 4, 1, 2
    wait_for(*pane_, prompt_for(3), EXPANSION_WAIT);
    const std::string history = pane_->history();
    EXPECT_EQ(count_of(history, prompt_for(2)), 3u) << history;
    EXPECT_EQ(count_of(history, prompt_for(3)), 1u) << history;
}

// A piece that is there but short: the disk prompt is satisfied, the join
// is incomplete, and the installer says which file failed instead of
// "Type ZARN to play."; the other two files are installed all the same.
// A damaged second archive: the installer names zarn.dat as not installed
// and says nothing of playing; the other two files are installed.
void InstallInTmux::expect_only_zarn_dat_failed(const std::vector<fs::path>& disks,
                                                const std::vector<std::string>& before_dos) {
    start(disks, {}, before_dos);
    go_to_install(*pane_, "ZARN");
    swap_in_each_disk(*pane_);
    EXPECT_EQ(pane_->wait_for_status(EXPANSION_WAIT), 1) << pane_->capture();
    const std::string history = pane_->history();
    EXPECT_NE(history.find("Installation failed: zarn.dat could not be installed."), std::string::npos) << history;
    EXPECT_EQ(history.find("Installation failed: zarn.exe"), std::string::npos) << history;
    EXPECT_EQ(history.find("Installation failed: zarn.fsd"), std::string::npos) << history;
    EXPECT_EQ(history.find("Type ZARN to play."), std::string::npos) << history;
    const fs::path target = drive_c_ / "ZARN";
    for (const std::string& file : {std::string("zarn.exe"), std::string("zarn.fsd")})
        EXPECT_TRUE(read_file(target / file) == read_file(DEMO_GAME / file)) << file;
    for (const std::string& file : TEMPORARY_FILES) EXPECT_FALSE(fs::exists(target / file)) << file;
    // No part of zarn.dat under its name, nor a temporary file beside it.
    EXPECT_EQ(names_in(target), (std::set<std::string>{"zarn.exe", "zarn.fsd"}));
    expect_terminal_restored();
}

TEST_F(InstallInTmux, ShortPieceOnDiskTwoReportsTheFailedFile) {
    const std::vector<fs::path> disks = copy_disks();
    fs::resize_file(disks[1] / "_.0XB", 4096);
    expect_only_zarn_dat_failed(disks);
}

// The last piece 40 bytes short: the stream ends a little early, which must
// not pass for a sound archive.
TEST_F(InstallInTmux, LastPieceFortyBytesShortReportsTheFailedFile) {
    const std::vector<fs::path> disks = copy_disks();
    fs::resize_file(disks[2] / "_.0XC", fs::file_size(disks[2] / "_.0XC") - 40);
    expect_only_zarn_dat_failed(disks);
}

// A file-size limit (ulimit -f) between the second archive's size and its
// game file's: the join and the other files come through, the expansion of
// zarn.dat fails as a write does, with expando's "??? zarn.dat" on a line of
// its own below its bar, and the installer names the file.
TEST_F(InstallInTmux, FileSizeLimitFailsOnlyTheFileThatOutgrowsIt) {
    uintmax_t second_archive = 0;
    for (const char* piece : {"disk1/_.0XA", "disk2/_.0XB", "disk3/_.0XC"})
        second_archive += fs::file_size(DEMO_DISKS / piece);
    const uintmax_t game_file = fs::file_size(DEMO_GAME / "zarn.dat");
    uintmax_t others = 0;
    for (const char* file : {"zarn.exe", "zarn.fsd"}) others = std::max(others, fs::file_size(DEMO_GAME / file));
    for (const char* file : {"disk1/_.QX1", "disk1/expando.exe", "disk1/splice.exe", "disk4/_.QX3"})
        others = std::max(others, fs::file_size(DEMO_DISKS / file));
    const uintmax_t limit = (std::max(second_archive, others) + game_file) / 2;
    ASSERT_LT(std::max(second_archive, others), limit);
    ASSERT_LT(limit, game_file);

    expect_only_zarn_dat_failed(demo_disks(), {"prlimit", "--fsize=" + std::to_string(limit), "--"});
    const std::string history = pane_->history();
    EXPECT_TRUE(std::regex_search(history, std::regex("\n\\?\\?\\? zarn\\.dat *\n"))) << history;
}

// A disk set copied to a hard drive and started from there: its drive is
// listed with its free space but choosing it does nothing, as for a drive
// without room; another drive takes the install, and the install set on the
// source drive is left whole.
TEST_F(InstallInTmux, SourceDriveIsNeverTheTarget) {
    const fs::path source = merge_disks();
    const std::set<std::string> install_set = names_in(source);
    const fs::path drive_d = scratch_ / "drive_d";
    fs::create_directory(drive_d);
    start_dos({"--mount", "C=" + source.string(), "--mount", "D=" + drive_d.string(), "--drive", "C"});
    wait_for(*pane_, "Press any key to continue or ESC to quit.");
    pane_->send_text("x");
    wait_for(*pane_, "To continue, select an available drive.");
    {
        const PaneScreen screen = pane_->screen();
        EXPECT_TRUE(std::regex_match(screen.text(9, 22, 30), std::regex(R"(C: [\d,]+ bytes free *)"))) << screen.dump();
        EXPECT_TRUE(std::regex_match(screen.text(10, 22, 30), std::regex(R"(D: [\d,]+ bytes free *)")))
            << screen.dump();
    }
    // C is ignored; had it been taken, the d would be typed into its path.
    pane_->send_text("c");
    pane_->send_text("d");
    wait_for(*pane_, "installed in and then press ENTER.");
    {
        const PaneScreen screen = pane_->screen();
        EXPECT_EQ(screen.text(22, 22, 4), "D:\\" + HLINE) << screen.dump();
    }
    pane_->send_keys("Enter");
    wait_for(*pane_, "Press Y to confirm, N to change path.");
    pane_->send_text("y");
    for (int disk = 2; disk <= 4; ++disk) {
        wait_for(*pane_, prompt_for(disk), EXPANSION_WAIT);
        pane_->send_text("x");
    }
    ASSERT_EQ(pane_->wait_for_status(EXPANSION_WAIT), 0) << pane_->capture();
    expect_game_installed_in(drive_d, DEMO_GAME);
    EXPECT_EQ(names_in(source), install_set);
    for (const std::string& name : install_set) {
        bool found = false;
        for (int disk = 1; disk <= 4 && !found; ++disk) {
            const fs::path original = DEMO_DISKS / ("disk" + std::to_string(disk)) / name;
            if (!fs::exists(original)) continue;
            found = true;
            EXPECT_TRUE(read_file(source / name) == read_file(original)) << name;
        }
        EXPECT_TRUE(found) << name;
    }
    expect_terminal_restored();
}

// Ctrl-C at a disk prompt ends the installer at once; the terminal is as it
// was before, cursor shown.
TEST_F(InstallInTmux, CtrlCAtADiskPromptEndsAndRestoresTheTerminal) {
    start(demo_disks());
    go_to_install(*pane_, "ZARN");
    wait_for(*pane_, prompt_for(2), EXPANSION_WAIT);
    pane_->send_keys("C-c");
    const int status = pane_->wait_for_status(SCREEN_WAIT);
    EXPECT_NE(status, -1) << "the installer did not end";
    EXPECT_NE(status, 0);
    expect_terminal_restored();
    const std::string history = pane_->history();
    EXPECT_EQ(history.find("Type ZARN to play."), std::string::npos) << history;
    EXPECT_EQ(count_of(history, prompt_for(2)), 1u) << history;
}

}  // namespace
}  // namespace zarn::test
