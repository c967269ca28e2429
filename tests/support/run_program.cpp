/*
 * Starts a child with posix_spawn, its descriptors arranged by a list of file actions that run in
 * order in the child before the program does. Input, and any output not sent through a pipe or
 * pseudo-terminal, goes through files in a temporary directory that lives as long as the call.
 * Piped or terminal output is drained before the child is waited for, and file output is read
 * after it. The namespace helpers only build a command line and try it out through the same call.
 */
#include "tests/support/run_program.h"

#include <fcntl.h>
#include <pty.h>
#include <spawn.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>

#include "tests/support/temp_dir.h"
#include "tests/support/test_files.h"

extern char** environ;

namespace zarn::test {

namespace {

// The '=' stays part of the compared name, so "LANG=" removes LANG but leaves LANGUAGE alone.
// "LANG=C" removes the old entry and then adds itself. With two changes to one name, the later
// wins.
std::vector<std::string> child_environment(const std::vector<std::string>& changes) {
    std::vector<std::string> environment;
    for (char** e = environ; *e != nullptr; ++e) environment.emplace_back(*e);
    for (const std::string& change : changes) {
        const std::string name = change.substr(0, change.find('=') + 1);
        std::erase_if(environment, [&](const std::string& e) { return e.starts_with(name); });
        if (change.size() > name.size()) environment.push_back(change);
    }
    return environment;
}

// The result borrows the strings' own storage, so they must outlive it unchanged. The closing null
// is how exec finds the end of the list.
std::vector<char*> pointers(const std::vector<std::string>& strings) {
    std::vector<char*> result;
    for (const std::string& s : strings) result.push_back(const_cast<char*>(s.c_str()));
    result.push_back(nullptr);
    return result;
}

// Reads `fd` to its end. A pseudo-terminal's master reports EIO once the
// last descriptor of its slave side is closed; that is its end too.
std::string read_all(int fd) {
    std::string bytes;
    char chunk[4096];
    for (;;) {
        const ssize_t n = read(fd, chunk, sizeof chunk);
        if (n > 0) {
            bytes.append(chunk, static_cast<size_t>(n));
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else {
            return bytes;
        }
    }
}

}  // namespace

RunResult run_program(const RunOptions& options) {
    RunResult result;
    // Nothing to run leaves the status at -1, the same as a program that could not start.
    if (options.argv.empty()) return result;
    TempDir io;
    const std::vector<std::string> environment = child_environment(options.env);
    const std::vector<char*> args = pointers(options.argv);
    const std::vector<char*> envp = pointers(environment);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (options.input.empty()) {
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    } else {
        // Input comes from a file, not a pipe, so this process never has to feed the child while
        // also reading its output.
        write_file(io.at("in"), options.input);
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, io.at("in").c_str(), O_RDONLY, 0);
    }
    int read_end = -1;
    int write_end = -1;
    if (options.out == Stdout::file) {
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, io.at("out").c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0644);
    } else {
        if (options.out == Stdout::pipe) {
            int fds[2];
            // Close-on-exec keeps both original ends out of the program. The copy made on its
            // standard output does not inherit the flag and stays open.
            if (pipe2(fds, O_CLOEXEC) == 0) {
                read_end = fds[0];
                write_end = fds[1];
            }
        } else {
            termios raw{};
            // Raw mode turns output processing off, so "\n" arrives as it was written and not as
            // "\r\n".
            cfmakeraw(&raw);
            if (openpty(&read_end, &write_end, nullptr, &raw, nullptr) == 0) {
                fcntl(read_end, F_SETFD, FD_CLOEXEC);
                fcntl(write_end, F_SETFD, FD_CLOEXEC);
            }
        }
        if (write_end < 0) {
            posix_spawn_file_actions_destroy(&actions);
            return result;
        }
        posix_spawn_file_actions_adddup2(&actions, write_end, STDOUT_FILENO);
    }
    if (options.merge_stderr) {
        // This must follow the action that sets standard output, since it copies whatever that
        // descriptor is by then. Sharing one open file keeps the two streams in the order written.
        posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    } else {
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, io.at("err").c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0644);
    }
    // The directory changes before the program is executed, so an argv[0] such as "./tool" is
    // sought from cwd.
    if (!options.cwd.empty()) posix_spawn_file_actions_addchdir_np(&actions, options.cwd.c_str());

    pid_t pid = 0;
    const int started = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    // While this process holds a writing end, read_all would never see the end of the output.
    if (write_end >= 0) close(write_end);
    if (read_end >= 0) {
        // Reading comes before waitpid: a child that fills the pipe blocks until someone reads,
        // and would never exit.
        if (started == 0) result.out = read_all(read_end);
        close(read_end);
    }
    if (started != 0) return result;

    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
    // A child killed by signal 9 gives 137, as a shell would report it.
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    if (options.out == Stdout::file) result.out = read_file(io.at("out")).value_or("");
    if (!options.merge_stderr) result.err = read_file(io.at("err")).value_or("");
    return result;
}

// The word "sh" after the script becomes $0, so args start at $1. With two args, the script does
// "shift 2" and "$@" is then the command.
std::vector<std::string> in_own_namespace(const std::string& script, const std::vector<std::string>& args) {
    std::vector<std::string> words = {"unshare", "--user", "--map-root-user", "--mount", "--", "/bin/sh", "-c",
                                      script,    "sh"};
    words.insert(words.end(), args.begin(), args.end());
    return words;
}

std::string own_namespace_refused(const std::vector<std::string>& prefix) {
    std::vector<std::string> argv = prefix;
    argv.push_back("true");
    // Standard error is merged by default, so the reason given by unshare or the script is in
    // probe.out.
    const RunResult probe = run_program({.argv = argv});
    if (probe.status == 0) return {};
    return "no tmpfs in a user namespace here: " + probe.out;
}

}  // namespace zarn::test
