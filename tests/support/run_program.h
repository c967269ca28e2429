// Runs a program as a child process, without a shell, and collects what it
// printed and how it ended.
#pragma once

#include <string>
#include <vector>

namespace zarn::test {

struct Output {
    int status = -1;   // exit status, 128 + signal, or -1 when it could not start
    std::string text;  // standard output and standard error, in the order written
};

// Runs argv[0] (sought in PATH) with this process's environment, less TMUX,
// with `extra_env` entries ("NAME=value") put in place of their namesakes.
// Standard input is /dev/null.
Output run_program(const std::vector<std::string>& argv, const std::vector<std::string>& extra_env = {});

}  // namespace zarn::test
