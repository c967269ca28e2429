// A started program follows the parent its starter names, only when that
// is its parent, and removes the name either way. (That it then ends with
// its parent is shown in tmux, where dos is killed outright.)
#include "base/parent_link.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>
#include <string>

#include "tests/support/run_program.h"

namespace zarn::test {
namespace {

const std::string PROBE = PARENT_LINK_PROBE_PATH;
const std::string HANGUP = std::to_string(SIGHUP);

TEST(ParentLink, FollowsOnlyTheParentNamedAndRemovesTheName) {
    const std::string self = std::to_string(getpid());
    struct Case {
        const char* what;
        std::vector<std::string> argv;
        std::string named;  // "" leaves the variable out
        std::string prints;
    };
    const Case cases[] = {
        {"started by the parent named", {PROBE}, self, "- " + HANGUP + "\n"},
        {"started through a shell", {"sh", "-c", PROBE + "; exit $?"}, self, "- 0\n"},
        {"no parent named", {PROBE}, "", "- 0\n"},
        {"not a process ID", {PROBE}, "12ab", "- 0\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string variable = std::string(PARENT_PID_VARIABLE) + "=";
        const RunResult r = run_program({.argv = c.argv, .env = {variable + c.named}});
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, c.prints);
    }
}

}  // namespace
}  // namespace zarn::test
