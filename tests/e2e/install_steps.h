// The steps of a whole install in a tmux pane that the e2e tests share: dos
// started on the install disks, the installer's screens answered, the disks
// swapped in at its prompts, the game checked where it was installed
// (expect_game_installed_in, tests/support/demo_install.h).
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/demo_install.h"
#include "tests/support/tmux_pane.h"

namespace zarn::test {

// Waits are bounds, not delays: each returns as soon as the pane is ready.
// Builds with sanitizers run the programs several times slower.
inline constexpr int TIME_SCALE = E2E_TIME_SCALE;
inline constexpr std::chrono::milliseconds SCREEN_WAIT{5000 * TIME_SCALE};
inline constexpr std::chrono::milliseconds EXPANSION_WAIT{30000 * TIME_SCALE};

// dos's mount of drive A over `disks`, a changer when more than one:
// "A=DISK1,DISK2,...".
inline std::string drive_a_mount(const std::vector<std::filesystem::path>& disks) {
    std::string mount = "A=";
    for (size_t i = 0; i < disks.size(); ++i) mount += (i > 0 ? "," : "") + disks[i].string();
    return mount;
}

inline void wait_for(TmuxPane& pane, const std::string& text, std::chrono::milliseconds limit = SCREEN_WAIT) {
    ASSERT_TRUE(pane.wait_for_text(text, limit)) << "waiting for \"" << text << "\"\n" << pane.capture();
}

inline std::string prompt_for(int disk) { return "Insert Disk " + std::to_string(disk) + " and Press Any Key."; }

// Opening screen -> drive screen -> drive C -> `typed` -> confirmation
// -> Y, checking only that each screen came.
inline void go_to_install(TmuxPane& pane, const std::string& typed) {
    wait_for(pane, "Press any key to continue or ESC to quit.");
    pane.send_text("x");
    wait_for(pane, "To continue, select an available drive.");
    pane.send_text("c");
    wait_for(pane, "installed in and then press ENTER.");
    if (!typed.empty()) pane.send_text(typed);
    pane.send_keys("Enter");
    wait_for(pane, "Press Y to confirm, N to change path.");
    pane.send_text("y");
}

// At the prompt for `disk`: Ctrl-F4 `swaps` times (each checked on the
// terminal's title), then a key.
inline void answer_prompt(TmuxPane& pane, int disk, int swaps, int disk_in_after) {
    wait_for(pane, prompt_for(disk), EXPANSION_WAIT);
    for (int i = 0; i < swaps; ++i) pane.send_ctrl_f4();
    // "A: disk 2 of 4, NAME": the disk and its name in the set.
    const std::string title = "A: disk " + std::to_string(disk_in_after) + " of 4, ";
    ASSERT_TRUE(TmuxPane::poll([&] { return pane.display("#{pane_title}").starts_with(title); }, SCREEN_WAIT))
        << "title: " << pane.display("#{pane_title}") << ", wanted " << title;
    pane.send_text("x");
}

// At the prompts for disks 2, 3 and 4 of a changer in disk order: one
// Ctrl-F4 each puts that disk in.
inline void swap_in_each_disk(TmuxPane& pane) {
    for (int disk = 2; disk <= 4; ++disk) answer_prompt(pane, disk, 1, disk);
}

}  // namespace zarn::test
