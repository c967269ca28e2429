#include "tests/support/run_program.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>

extern char** environ;

namespace zarn::test {

Output run_program(const std::vector<std::string>& argv, const std::vector<std::string>& extra_env) {
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    std::vector<std::string> env_strings(extra_env);
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string_view entry = *e;
        bool replaced = entry.starts_with("TMUX=");
        for (const std::string& x : extra_env) {
            if (entry.starts_with(x.substr(0, x.find('=') + 1))) replaced = true;
        }
        if (!replaced) env_strings.emplace_back(entry);
    }
    std::vector<char*> env;
    for (std::string& e : env_strings) env.push_back(e.data());
    env.push_back(nullptr);

    // Output goes to a file, not a pipe: a tmux server started by the command
    // keeps the descriptors it was given, so a pipe would never end.
    char path[] = "/tmp/zarn_e2e_output_XXXXXX";
    const int file = mkstemp(path);
    if (file < 0) return {};
    unlink(path);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, file, STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, file, STDERR_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    pid_t pid;
    const int error = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), env.data());
    posix_spawn_file_actions_destroy(&actions);
    Output out;
    if (error == 0) {
        int status = 0;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        out.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        char chunk[4096];
        ssize_t n;
        lseek(file, 0, SEEK_SET);
        while ((n = read(file, chunk, sizeof chunk)) > 0) out.text.append(chunk, static_cast<size_t>(n));
    }
    close(file);
    return out;
}

}  // namespace zarn::test
