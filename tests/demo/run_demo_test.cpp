// demo/run_demo.sh run with a stand-in for dos that "installs" given files
// on drive C and ends with a given status: the script's words and its exit
// status, which the demo target reports as its success.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/run_program.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_files.h"

namespace zarn::test {
namespace {

// A dos that writes zarn.exe, zarn.dat and zarn.fsd into C:\ZARN (the file
// INSTALLED_DAT as zarn.dat, when set) unless NOTHING is set, then ends
// with STATUS.
constexpr const char* FAKE_DOS = R"(#!/bin/sh
for arg; do case $arg in C=*) drive_c=${arg#C=} ;; esac; done
if [ -z "$NOTHING" ]; then
    mkdir -p "$drive_c/ZARN"
    printf exe > "$drive_c/ZARN/zarn.exe"
    printf '%s' "${INSTALLED_DAT:-dat}" > "$drive_c/ZARN/zarn.dat"
    printf fsd > "$drive_c/ZARN/zarn.fsd"
fi
echo "dos starts"
exit "$STATUS"
)";

// The script's words and its status with FAKE_DOS under `env`.
RunResult run_demo(const std::vector<std::string>& env) {
    TempDir dir;
    write_file(dir.at("bin/dos"), FAKE_DOS, 0755);
    write_file(dir.at("game/zarn.exe"), "exe");
    write_file(dir.at("game/zarn.dat"), "dat");
    write_file(dir.at("game/zarn.fsd"), "fsd");
    make_dirs(dir.at("disks"));
    RunOptions options;
    options.argv = {"sh", RUN_DEMO_PATH, dir.at("bin"), dir.at("disks"), dir.at("drive_c"), dir.at("game")};
    options.env = env;
    return run_program(options);
}

TEST(RunDemo, EndsWithFailureUnlessEveryFileCameOutTheSame) {
    struct Case {
        const char* what;
        std::vector<std::string> env;
        int status;
        const char* says;
    };
    const Case cases[] = {
        {"all the same", {"STATUS=0"}, 0, "identical to the demo game's"},
        {"one file differs", {"STATUS=0", "INSTALLED_DAT=dax"}, 1, "zarn.dat in "},
        {"the installer failed", {"STATUS=1"}, 1, "identical to the demo game's"},
        {"the installer failed and a file differs", {"STATUS=1", "INSTALLED_DAT=dax"}, 1, "differs"},
        {"nothing installed", {"STATUS=0", "NOTHING=1"}, 0, "Nothing was installed"},
        {"interrupted before anything", {"STATUS=130", "NOTHING=1"}, 130, "Nothing was installed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const RunResult run = run_demo(c.env);
        EXPECT_EQ(run.status, c.status) << run.out;
        EXPECT_NE(run.out.find(c.says), std::string::npos) << run.out;
    }
}

// What the script says before the installer starts is read on the 80-column
// terminal the installer needs: no line is wider.
TEST(RunDemo, ItsWordsBeforeTheInstallFitEightyColumns) {
    const RunResult run = run_demo({"STATUS=0"});
    const std::size_t start = run.out.find("dos starts");
    ASSERT_NE(start, std::string::npos) << run.out;
    const std::string before = run.out.substr(0, start);
    EXPECT_NE(before.find("Ctrl-F4"), std::string::npos) << before;
    std::size_t line_start = 0;
    while (line_start < before.size()) {
        std::size_t end = before.find('\n', line_start);
        if (end == std::string::npos) end = before.size();
        EXPECT_LE(end - line_start, 80u) << before.substr(line_start, end - line_start);
        line_start = end + 1;
    }
}

}  // namespace
}  // namespace zarn::test
