// Runs a program as a child process, without a shell, waits for it, and
// collects what it printed and how it ended.
#pragma once

#include <string>
#include <vector>

namespace zarn::test {

// Where the child's standard output goes. A file is read once the child has
// ended, so it also serves a child that leaves background processes (a tmux
// server) holding the descriptor; a pipe or a pseudo-terminal (raw mode, so
// bytes come untranslated) is read until every writer has closed it.
enum class Stdout { file, pipe, terminal };

struct RunOptions {
    std::vector<std::string> argv{};  // argv[0] is sought in PATH unless it holds a '/'
    // Changes to this process's environment: "NAME=VALUE" in place of NAME,
    // "NAME=" removes NAME.
    std::vector<std::string> env{};
    std::string input{};  // the bytes on standard input; none: /dev/null
    std::string cwd{};    // the working directory; "": this process's
    Stdout out = Stdout::file;
    bool merge_stderr = true;  // standard error into standard output, in the order written
};

struct RunResult {
    int status = -1;  // exit code, 128 + signal, or -1 when it could not start
    std::string out;  // standard output, with standard error when merged
    std::string err;  // standard error when not merged
};

RunResult run_program(const RunOptions& options);

// The words that run a command (put after them) in a user and mount
// namespace of its own, which needs no privilege, through
// `/bin/sh -c SCRIPT sh ARGS...`: SCRIPT shifts ARGS away, mounts what it
// needs (a small tmpfs) and runs "$@".
std::vector<std::string> in_own_namespace(const std::string& script, const std::vector<std::string>& args);

// Why `prefix` (from in_own_namespace) cannot run a command here, `true`
// tried in it; "" when it can.
std::string own_namespace_refused(const std::vector<std::string>& prefix);

}  // namespace zarn::test
