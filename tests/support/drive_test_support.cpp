#include "tests/support/drive_test_support.h"

#include <gtest/gtest.h>

namespace zarn::test {

host::DriveTable make_table(const std::vector<std::pair<char, std::vector<std::string>>>& mounts) {
    host::DriveTable table;
    for (const auto& [letter, dirs] : mounts) {
        std::string mount = std::string(1, letter) + "=";
        for (size_t i = 0; i < dirs.size(); ++i) {
            if (i > 0) mount += ',';
            for (const char c : dirs[i]) mount += c == ',' ? std::string(",,") : std::string(1, c);
        }
        const host::MountResult mounted = host::add_mount(table, mount);
        EXPECT_TRUE(mounted.ok) << mounted.error;
    }
    return table;
}

std::string bin_dir() { return ZARN_TEST_BIN_DIR; }

}  // namespace zarn::test
