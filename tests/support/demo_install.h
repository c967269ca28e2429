// What a whole install of the demo game must leave, for every test that
// runs one (in tmux, headless, through zarn-setup, from an installed tree).
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "tests/support/test_files.h"
#include "tools/demo_game/demo_game.h"

namespace zarn::test {

// "disk1" .. "disk4": the demo disks' folders as mkdisks names them.
inline std::string demo_disk_name(int disk) { return "disk" + std::to_string(disk); }

// Demo disk `disk` (1-4) of the folders in `demo_disks`, its files copied
// into folder `to` (made as needed).
inline void copy_demo_disk(const std::filesystem::path& demo_disks, int disk, const std::filesystem::path& to) {
    std::filesystem::create_directories(to);
    std::filesystem::copy(demo_disks / demo_disk_name(disk), to, std::filesystem::copy_options::recursive);
}

// The four demo disks as folders in `dir`, disk N named name_of(N).
inline void copy_demo_disks(const std::filesystem::path& demo_disks, const std::filesystem::path& dir,
                            const std::function<std::string(int)>& name_of = demo_disk_name) {
    for (int disk = 1; disk <= 4; ++disk) copy_demo_disk(demo_disks, disk, dir / name_of(disk));
}

// The three game files in `dir`, byte for byte those of `game`, none of
// them empty, and nothing else.
inline void expect_game_installed_in(const std::filesystem::path& dir, const std::filesystem::path& game) {
    ASSERT_TRUE(std::filesystem::is_directory(dir)) << dir;
    EXPECT_EQ(names_in(dir), std::set<std::string>(DEMO_GAME_FILES.begin(), DEMO_GAME_FILES.end()));
    for (const std::string_view file : DEMO_GAME_FILES) {
        ASSERT_TRUE(std::filesystem::is_regular_file(dir / file)) << file;
        const std::optional<std::string> installed = read_file(dir / file);
        ASSERT_TRUE(installed) << file;
        EXPECT_FALSE(installed->empty()) << file;
        EXPECT_TRUE(installed == read_file(game / file)) << file << " differs from " << game;
    }
}

}  // namespace zarn::test
