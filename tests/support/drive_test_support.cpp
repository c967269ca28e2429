#include "tests/support/drive_test_support.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "platform/dos/disk_mount.h"
#include "platform/dos/user_programs.h"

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
        EXPECT_TRUE(mounted.ok()) << mounted.error;
    }
    return table;
}

host::FileIdentity identity_of_path(const std::string& path) {
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) return {};
    return host::identity_of(st);
}

std::string bin_dir() { return ZARN_TEST_BIN_DIR; }

namespace {

std::string probe_program() { return bin_dir() + "/dos_probe"; }

}  // namespace

void put_probe(const std::string& path) {
    const std::filesystem::path to(path);
    std::filesystem::create_directories(to.parent_path());
    std::filesystem::copy_file(probe_program(), to, std::filesystem::copy_options::overwrite_existing);
}

std::string probe_option() { return "--program=DOS_PROBE=" + probe_program(); }

std::string probe_environment() {
    return std::string(host::USER_PROGRAMS_VARIABLE) + "=" +
           host::encode_user_programs({{"DOS_PROBE", probe_program()}});
}

}  // namespace zarn::test
