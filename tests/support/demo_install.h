// What a whole install of the demo game must leave, for every test that
// runs one (in tmux, headless, through zarn-setup, from an installed tree).
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "tests/support/test_files.h"
#include "tools/demo_game/demo_game.h"

namespace zarn::test {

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
