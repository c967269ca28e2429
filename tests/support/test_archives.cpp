/*
 * Runs the host's own archivers as child processes, turning a tool's name into its command line
 * and the exit status into a result.
 */
#include "tests/support/test_archives.h"

#include <gtest/gtest.h>

#include "tests/support/run_program.h"

namespace zarn::test {

bool have_tool(const std::string& tool) {
    // "command -v" is built into the shell, hence the sh; it fails when the name is not found.
    return run_program({.argv = {"sh", "-c", "command -v " + tool}}).status == 0;
}

bool have_archivers() { return have_tool("zip") && have_tool("7z") && have_tool("tar"); }

bool make_archive(const std::string& tool, const std::string& stage, const std::string& out,
                  const std::vector<std::string>& names) {
    std::vector<std::string> argv;
    if (tool == "zip") argv = {"zip", "-qr", out};
    if (tool == "7z") argv = {"7z", "a", "-bd", "-y", out};
    if (tool == "tar.gz") argv = {"tar", "-czf", out};
    if (tool == "tar.xz") argv = {"tar", "-cJf", out};
    if (tool == "tar") argv = {"tar", "-cf", out};
    if (argv.empty()) {
        ADD_FAILURE() << "no archiver for " << tool;
        return false;
    }
    argv.insert(argv.end(), names.begin(), names.end());
    // The names are resolved in stage, and so is a relative out, which would land among the files
    // being packed.
    const RunResult r = run_program({.argv = argv, .cwd = stage});
    EXPECT_EQ(r.status, 0) << tool << ": " << r.out;
    return r.status == 0;
}

}  // namespace zarn::test
