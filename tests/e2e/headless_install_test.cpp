// The whole install with no terminal: dos --headless with the keys typed
// ahead, standard input /dev/null and standard output a file. The screen log
// is read screen by screen, against the screens a terminal shows (tmux) for
// the same install, and the game must come out byte for byte.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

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

using Screen = std::vector<std::string>;  // 25 rows of 80 glyphs, UTF-8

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
        argv.insert(argv.end(),
                    {"--mount", drive_a_mount(disks), "--mount", "C=" + drive_c_.string(), "--drive", "A", "install"});
        return run_program({.argv = argv, .merge_stderr = false});
    }

    // run_headless with `before` (prlimit ... --) in front of dos.
    RunResult run_headless_after(const std::vector<std::string>& before, const std::string& keys,
                                 const std::vector<fs::path>& disks) {
        std::vector<std::string> argv = before;
        argv.insert(argv.end(), {DOS, "--headless", "--keys", keys, "--mount", drive_a_mount(disks), "--mount",
                                 "C=" + drive_c_.string(), "--drive", "A", "install"});
        return run_program({.argv = argv, .merge_stderr = false});
    }

    TempDir temp_;
    const fs::path drive_c_ = fs::path(temp_.path()) / "drive_c";
};

// A failed install as the user meets it: status 1, each file that failed
// named on the last screen and no "Type ZARN to play."; in `target` (what
// was the target directory) every game file that is there under its final
// name is byte for byte the game's, the failed ones are not there, and
// nothing else is: no temporary file, no half-expanded game file.
void expect_failed_install(const RunResult& r, const fs::path& target, const std::set<std::string>& failed) {
    EXPECT_EQ(r.status, 1) << r.err;
    const std::vector<Screen> screens = screens_of(r.out);
    ASSERT_FALSE(screens.empty());
    const Screen& last = screens.back();
    for (const std::string_view file : DEMO_GAME_FILES) {
        const std::string message = "Installation failed: " + std::string(file) + " could not be installed.";
        EXPECT_EQ(shows(last, message), failed.contains(std::string(file))) << message << "\n" << dump(last);
    }
    EXPECT_FALSE(shows(last, "Type ZARN to play.")) << dump(last);
    std::set<std::string> installed;
    for (const std::string_view file : DEMO_GAME_FILES) {
        if (!failed.contains(std::string(file))) installed.emplace(file);
    }
    EXPECT_EQ(names_in(target), installed);
    for (const std::string& file : installed)
        EXPECT_TRUE(read_file(target / file) == read_file(DEMO_GAME / file)) << file << " is not the game's";
}

// Damaged and hostile inputs through the whole install, from disk
// directories and from floppy images of them. What each leaves is checked
// by expect_failed_install. (The tmux tests have a file-size limit with disk
// directories, and the source drive offered as the target.)
TEST_F(HeadlessInstall, DamagedAndHostileInputsLeaveNoGameFileThatIsNotWhole) {
    SKIP_WITHOUT_FAT_TOOLS();
    struct Case {
        const char* what;
        std::function<void(const std::vector<fs::path>& disks)> damage_disks;  // the disk directories
        std::function<void(std::vector<uint8_t>& disk3)> damage_image;         // disk 3's image, after
        std::function<void(const fs::path& target)> prepare_target;
        std::vector<std::string> before;  // in front of dos
        bool from_directories;
        std::set<std::string> failed;
    };
    // The last piece, on disk 3, cut short.
    const auto cut = [](uintmax_t bytes) {
        return [=](const std::vector<fs::path>& disks) {
            const fs::path path = disks[2] / "_.0XC";
            fs::resize_file(path, fs::file_size(path) - bytes);
        };
    };
    // A file-size limit above every file but zarn.dat: the second archive,
    // the programs, the other archives and game files.
    uintmax_t largest_other = fs::file_size(DEMO_DISKS / "disk1/_.0XA") + fs::file_size(DEMO_DISKS / "disk2/_.0XB") +
                              fs::file_size(DEMO_DISKS / "disk3/_.0XC");
    for (const char* file : {"disk1/_.QX1", "disk1/expando.exe", "disk1/splice.exe", "disk4/_.QX3"})
        largest_other = std::max(largest_other, fs::file_size(DEMO_DISKS / file));
    for (const char* file : {"zarn.exe", "zarn.fsd"})
        largest_other = std::max(largest_other, fs::file_size(DEMO_GAME / file));
    const uintmax_t size_limit = (largest_other + fs::file_size(DEMO_GAME / "zarn.dat")) / 2;
    ASSERT_LT(largest_other, size_limit);
    const std::vector<Case> cases = {
        {"the last piece 4 bytes short", cut(4), {}, {}, {}, true, {"zarn.dat"}},
        {"the last piece 60 bytes short", cut(60), {}, {}, {}, true, {"zarn.dat"}},
        // A flip the decoder meets as a stream that ends too soon; the format
        // has no checksum, so not every flip can be found.
        {"a bit flip in the third archive",
         [](const std::vector<fs::path>& disks) {
             std::string bytes = read_file(disks[3] / "_.QX3").value_or("");
             ASSERT_GT(bytes.size(), 100000u);
             bytes[100000] = static_cast<char>(bytes[100000] ^ 0x10);
             write_file(disks[3] / "_.QX3", bytes);
         },
         {},
         {},
         {},
         true,
         {"zarn.fsd"}},
        {"a cluster chain that loops in the last piece",
         {},
         [](std::vector<uint8_t>& image) {
             const uint16_t first = first_cluster(image, "_       0XC");
             set_fat12(image, first + 5u, first + 2u);
         },
         {},
         {},
         false,
         {"zarn.dat"}},
        {"a FIFO in the target where the second archive is joined",
         {},
         {},
         [](const fs::path& target) {
             fs::create_directory(target);
             ASSERT_EQ(mkfifo((target / "_.QX2").c_str(), 0600), 0);
         },
         {},
         true,
         {"zarn.dat"}},
        {"a file-size limit",
         {},
         {},
         {},
         {"prlimit", "--fsize=" + std::to_string(size_limit), "--"},
         false,
         {"zarn.dat"}},
    };
    int run = 0;
    for (const Case& c : cases) {
        for (const bool images : {false, true}) {
            if (!images && !c.from_directories) continue;
            SCOPED_TRACE(std::string(c.what) + (images ? ", from images" : ", from directories"));
            const fs::path scratch = fs::path(temp_.path()) / ("case" + std::to_string(++run));
            std::vector<fs::path> disks;
            for (int disk = 1; disk <= 4; ++disk) {
                disks.push_back(scratch / ("disk" + std::to_string(disk)));
                fs::create_directories(disks.back());
                fs::copy(DEMO_DISKS / ("disk" + std::to_string(disk)), disks.back());
            }
            if (c.damage_disks) c.damage_disks(disks);
            if (images) {
                for (fs::path& disk : disks) {
                    const std::string name = "case" + std::to_string(run) + "_" + disk.filename().string() + ".img";
                    ASSERT_TRUE(image_of_directory(temp_, disk, name));
                    disk = temp_.at(name);
                }
                if (c.damage_image) {
                    std::vector<uint8_t> image = read_bytes(disks[2]).value_or(std::vector<uint8_t>{});
                    c.damage_image(image);
                    write_file(disks[2], image);
                }
            }
            fs::remove_all(drive_c_);
            fs::create_directory(drive_c_);
            if (c.prepare_target) c.prepare_target(drive_c_ / "ZARN");
            const RunResult r = run_headless_after(c.before, INSTALL_KEYS, disks);
            expect_failed_install(r, drive_c_ / "ZARN", c.failed);
        }
    }
}

// A drive that fills up while zarn.dat is expanded: the target directory is
// a small tmpfs of its own (mounted in a user and mount namespace of the
// install, so no privilege is needed), too small for zarn.dat beside the
// files already there and large enough for everything else. What the
// install left there is copied out before the namespace goes.
TEST_F(HeadlessInstall, AFullDriveLeavesNoGameFileThatIsNotWhole) {
    const auto size_of = [](const char* file) { return fs::file_size(DEMO_DISKS / file); };
    const uintmax_t programs = size_of("disk1/splice.exe") + size_of("disk1/expando.exe");
    const uintmax_t before_zarn_dat = programs + fs::file_size(DEMO_GAME / "zarn.exe") + size_of("disk1/_.0XA") +
                                      size_of("disk2/_.0XB") + size_of("disk3/_.0XC");
    const uintmax_t after_zarn_dat = programs + fs::file_size(DEMO_GAME / "zarn.exe") + size_of("disk4/_.QX3") +
                                     fs::file_size(DEMO_GAME / "zarn.fsd");
    // Room to spare for blocks and directories, far from zarn.dat's size.
    const uintmax_t room = std::max(before_zarn_dat, after_zarn_dat) + (256u << 10);
    ASSERT_LT(room + (1u << 20), before_zarn_dat + fs::file_size(DEMO_GAME / "zarn.dat"));

    const fs::path target = drive_c_ / "ZARN";
    const fs::path left = fs::path(temp_.path()) / "left";
    fs::create_directory(target);
    fs::create_directory(left);
    const std::vector<std::string> in_namespace = in_own_namespace(
        "target=$1 left=$2 size=$3; shift 3; mount -t tmpfs -o size=\"$size\" zarn \"$target\" || exit 99; "
        "\"$@\"; status=$?; cp -a \"$target\"/. \"$left\"/ || exit 98; exit $status",
        {target.string(), left.string(), std::to_string(room)});
    if (const std::string refused = own_namespace_refused(in_namespace); !refused.empty()) GTEST_SKIP() << refused;

    const RunResult r = run_headless_after(in_namespace, INSTALL_KEYS, numbered(DEMO_DISKS, "disk", ""));
    expect_failed_install(r, left, {"zarn.dat"});
    EXPECT_TRUE(fs::is_empty(target)) << "the install wrote beside the tmpfs";
}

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
// one line from dos; the last screen written is that wait's. A Ctrl-C in
// the script ends the install at the wait it answers, the keys after it
// never read, and the keys did not run out.
TEST_F(HeadlessInstall, KeysRunningOutAtEachKeyWaitEndAsCtrlC) {
    struct Case {
        const char* keys;
        std::string shown;
        bool last_line;             // `shown` is the last line (a disk prompt), not text in a box
        std::string err = RAN_OUT;  // what dos says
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
        {"{Ctrl-C}xcZARN{Enter}", "Press any key to continue or ESC to quit.", false, ""},
        {"x{Ctrl-C}cZARN{Enter}", "To continue, select an available drive.", false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys);
        fs::remove_all(drive_c_);
        fs::create_directory(drive_c_);
        const RunResult r = run_headless(c.keys, numbered(DEMO_DISKS, "disk", ""));
        EXPECT_EQ(r.status, 130);
        EXPECT_EQ(r.err, c.err);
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

    TmuxPane pane(
        ::testing::UnitTest::GetInstance()->current_test_info()->name(),
        {DOS, "--mount", drive_a_mount(disks), "--mount", "C=" + drive_c_.string(), "--drive", "A", "install"},
        temp_.path());
    ASSERT_TRUE(pane.started());
    const auto expect_same = [&](int index, int scrolled = 0) {
        SCOPED_TRACE("screen " + std::to_string(index));
        const PaneScreen shown = pane.screen();
        for (int row = 1 + scrolled; row <= 25; ++row) {
            EXPECT_EQ(shown.row_text(row - scrolled), logged[static_cast<size_t>(index)][static_cast<size_t>(row - 1)])
                << "row " << row << "\n"
                << shown.dump() << "\nlogged:\n"
                << dump(logged[static_cast<size_t>(index)]);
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
    while (logged_closing > 0 &&
           logged[CLOSING][static_cast<size_t>(logged_closing - 1)].find("Type ZARN to play.") == std::string::npos)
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
