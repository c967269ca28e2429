#include "platform/process/child_process.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <csignal>
#include <string>
#include <string_view>

#include "base/parent_link.h"

extern char** environ;

namespace zarn::host {
namespace {

// The signals a program of ours may catch or ignore ("Signals" in
// platform/files/posix_files.h); its children get them back at their defaults.
constexpr std::array<int, 12> DEFAULT_SIGNALS = {
    SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGPIPE, SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGWINCH, SIGXFSZ,
};

// The file actions and attributes of one start, set up in full or not at
// all; destroyed on every way out.
class SpawnSetup {
public:
    SpawnSetup() {
        error_ = posix_spawn_file_actions_init(&actions_);
        if (error_ != 0) return;
        actions_made_ = true;
        error_ = posix_spawnattr_init(&attributes_);
        attributes_made_ = error_ == 0;
    }
    ~SpawnSetup() {
        if (attributes_made_) posix_spawnattr_destroy(&attributes_);
        if (actions_made_) posix_spawn_file_actions_destroy(&actions_);
    }
    SpawnSetup(const SpawnSetup&) = delete;
    SpawnSetup& operator=(const SpawnSetup&) = delete;

    // Runs one set-up call (given the actions and the attributes) unless an
    // earlier one failed; the first failure is kept.
    template <typename Step>
    void then(Step step) {
        if (error_ == 0) error_ = step(&actions_, &attributes_);
    }
    int error() const { return error_; }
    const posix_spawn_file_actions_t* actions() const { return &actions_; }
    const posix_spawnattr_t* attributes() const { return &attributes_; }

private:
    posix_spawn_file_actions_t actions_{};
    posix_spawnattr_t attributes_{};
    bool actions_made_ = false;
    bool attributes_made_ = false;
    int error_ = 0;
};

}  // namespace

HostResult<pid_t> start_child(const std::string& path, const std::vector<std::string>& argv, const ChildSetup& setup) {
    // posix_spawn reports a program that cannot be run as an error on most
    // systems, but as a child ending with 127 on some (under valgrind, for
    // one); asking first gives the same answer everywhere. (A host program,
    // this system's own or the user's: never a file on a drive.)
    if (access(path.c_str(), X_OK) != 0) return HostError{errno};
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

    using Actions = posix_spawn_file_actions_t*;
    using Attributes = posix_spawnattr_t*;
    SpawnSetup spawn;
    if (setup.null_input) {
        spawn.then([](Actions a, Attributes) {
            return posix_spawn_file_actions_addopen(a, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        });
    }
    if (setup.output_fd >= 0) {
        const int fd = setup.output_fd;
        spawn.then([fd](Actions a, Attributes) { return posix_spawn_file_actions_adddup2(a, fd, STDOUT_FILENO); });
        spawn.then([fd](Actions a, Attributes) { return posix_spawn_file_actions_adddup2(a, fd, STDERR_FILENO); });
    }

    sigset_t defaults;
    sigemptyset(&defaults);
    for (int sig : DEFAULT_SIGNALS) sigaddset(&defaults, sig);
    sigset_t none;
    sigemptyset(&none);
    short flags = POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK;
    if (setup.own_group) {
        flags |= POSIX_SPAWN_SETPGROUP;
        spawn.then([](Actions, Attributes at) { return posix_spawnattr_setpgroup(at, 0); });
    }
    spawn.then([&defaults](Actions, Attributes at) { return posix_spawnattr_setsigdefault(at, &defaults); });
    spawn.then([&none](Actions, Attributes at) { return posix_spawnattr_setsigmask(at, &none); });
    spawn.then([flags](Actions, Attributes at) { return posix_spawnattr_setflags(at, flags); });
    // A start whose set-up is not complete would give the program the
    // wrong input, output or signals: it is not started at all.
    if (spawn.error() != 0) return HostError{spawn.error()};

    pid_t pid = -1;
    const int error =
        posix_spawn(&pid, path.c_str(), spawn.actions(), spawn.attributes(), args.data(), environment.data());
    if (error != 0) return HostError{error};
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

int child_end_descriptor(pid_t pid) {
#if defined(SYS_pidfd_open)
    // A pidfd is close-on-exec from the start.
    return static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
#else
    (void)pid;
    return -1;
#endif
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
