#include "platform/process/child_process.h"

#include <array>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <string_view>

#include "base/parent_link.h"

extern char** environ;

namespace zarn::host {
namespace {

// The signals a program of ours may catch or ignore ("Signals" in
// platform/files/posix_files.h); its children get them back at their defaults.
constexpr std::array<int, 11> DEFAULT_SIGNALS = {
    SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGPIPE, SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGWINCH,
};

}  // namespace

pid_t start_child(const std::string& path, const std::vector<std::string>& argv,
                  const ChildSetup& setup) {
    // posix_spawn reports a program that cannot be run as an error on most
    // systems, but as a child ending with 127 on some (under valgrind, for
    // one); asking first gives the same answer everywhere.
    if (access(path.c_str(), X_OK) != 0) return -1;
    std::vector<char*> args;
    if (argv.empty()) {
        args.push_back(const_cast<char*>(path.c_str()));
    } else {
        for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    }
    args.push_back(nullptr);
    // The environment given (or this process's), with this process named as
    // the child's parent in place of any parent named there before.
    const std::string parent_prefix = std::string(PARENT_PID_VARIABLE) + "=";
    const std::string parent_entry = parent_prefix + std::to_string(getpid());
    std::vector<char*> environment;
    const auto add = [&](char* entry) {
        if (std::string_view(entry).substr(0, parent_prefix.size()) != parent_prefix) environment.push_back(entry);
    };
    if (setup.environment != nullptr) {
        for (const std::string& e : *setup.environment) add(const_cast<char*>(e.c_str()));
    } else {
        for (char** e = environ; *e != nullptr; ++e) add(*e);
    }
    environment.push_back(const_cast<char*>(parent_entry.c_str()));
    environment.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attributes);

    if (setup.null_input) posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    if (setup.output_fd >= 0) {
        posix_spawn_file_actions_adddup2(&actions, setup.output_fd, STDOUT_FILENO);
        posix_spawn_file_actions_adddup2(&actions, setup.output_fd, STDERR_FILENO);
    }

    sigset_t defaults;
    sigemptyset(&defaults);
    for (int sig : DEFAULT_SIGNALS) sigaddset(&defaults, sig);
    sigset_t none;
    sigemptyset(&none);
    short flags = POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK;
    if (setup.own_group) {
        flags |= POSIX_SPAWN_SETPGROUP;
        posix_spawnattr_setpgroup(&attributes, 0);
    }
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setflags(&attributes, flags);

    pid_t pid = -1;
    const int error = posix_spawn(&pid, path.c_str(), &actions, &attributes, args.data(), environment.data());
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0) {
        errno = error;
        return -1;
    }
    return pid;
}

bool child_has_ended(pid_t pid, int& wait_status) {
    for (;;) {
        const pid_t r = waitpid(pid, &wait_status, WNOHANG);
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) {
            wait_status = CHILD_LOST;
            return true;
        }
        return r == pid;
    }
}

int wait_for_child(pid_t pid) {
    int wait_status = 0;
    while (waitpid(pid, &wait_status, 0) < 0) {
        if (errno != EINTR) return CHILD_LOST;
    }
    return wait_status;
}

int exit_status_of(int wait_status) {
    if (wait_status == CHILD_LOST) return -1;
    if (WIFEXITED(wait_status)) return WEXITSTATUS(wait_status);
    if (WIFSIGNALED(wait_status)) return 128 + WTERMSIG(wait_status);
    return -1;
}

}  // namespace zarn::host
