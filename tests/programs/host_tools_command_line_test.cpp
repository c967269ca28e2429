// The command lines every host tool shares: --version, -h and --help, and
// getopt_long's word for an option it does not know.
#include <gtest/gtest.h>

#include <string>

#include "config/version.h"
#include "tests/support/run_program.h"

namespace zarn::test {
namespace {

const std::string TOOLS_DIR = ZARN_TOOLS_DIR;

struct Tool {
    const char* name;
    bool takes_options;  // false: DOS syntax, options only as the one argument
};

constexpr Tool TOOLS[] = {
    {"dos", true},      {"zarn-setup", true}, {"mkdisks", true}, {"lzari_pack", true}, {"make_demo_game", true},
    {"command", false}, {"splice", false},
};

TEST(HostTools, VersionIsOneLineOfNameAndVersion) {
    for (const Tool& tool : TOOLS) {
        const RunResult r = run_program({.argv = {TOOLS_DIR + "/" + tool.name, "--version"}, .merge_stderr = false});
        EXPECT_EQ(r.status, 0) << tool.name;
        EXPECT_EQ(r.out, std::string(tool.name) + " " + VERSION + "\n");
        EXPECT_EQ(r.err, "") << tool.name;
    }
}

TEST(HostTools, DashHAndHelpShowTheSameUsage) {
    for (const Tool& tool : TOOLS) {
        const std::string path = TOOLS_DIR + "/" + tool.name;
        const RunResult longer = run_program({.argv = {path, "--help"}, .merge_stderr = false});
        const RunResult shorter = run_program({.argv = {path, "-h"}, .merge_stderr = false});
        EXPECT_EQ(longer.status, 0) << tool.name;
        EXPECT_TRUE(longer.out.starts_with("usage: " + std::string(tool.name) + " ")) << longer.out;
        EXPECT_NE(longer.out.find("--version"), std::string::npos) << tool.name << " does not name --version";
        EXPECT_EQ(shorter.status, 0) << tool.name;
        EXPECT_EQ(shorter.out, longer.out) << tool.name;
    }
}

TEST(HostTools, UnknownOptionsGetGetoptsMessageAndAHint) {
    for (const Tool& tool : TOOLS) {
        if (!tool.takes_options) continue;
        const std::string name = tool.name;
        const RunResult r = run_program({.argv = {TOOLS_DIR + "/" + name, "--bogus", "x", "y"}, .merge_stderr = false});
        EXPECT_EQ(r.status, 2) << name;
        EXPECT_EQ(r.out, "") << name;
        EXPECT_EQ(r.err, name + ": unrecognized option '--bogus'\nTry '" + name + " --help' for more information.\n");
    }
}

// "--" ends the options: what follows is taken as an operand even when it
// begins with "-" (here a file that does not exist: lzari_pack says so).
TEST(HostTools, DoubleDashEndsTheOptions) {
    const RunResult r =
        run_program({.argv = {TOOLS_DIR + "/lzari_pack", "--", "--help", "/nonexistent/out"}, .merge_stderr = false});
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(r.err.starts_with("lzari_pack: cannot read --help: ")) << r.err;
}

}  // namespace
}  // namespace zarn::test
