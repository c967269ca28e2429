// Starting a child program and waiting for it, with no shell in between:
// the program gets its argument vector as given, and the environment given
// (else this process's environment as it is now).
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include "base/result.h"

namespace zarn::host {

struct ChildSetup {
    int output_fd = -1;       // the child's stdout and stderr; -1 keeps this process's
    bool null_input = false;  // stdin from /dev/null instead of this process's
    bool own_group = false;   // a process group of its own, so Ctrl-C can reach all it starts
    // The child's whole environment, "NAME=VALUE" entries; nullptr gives it
    // this process's environment. Either way the child also gets this
    // process named as its parent (see base/parent_link.h).
    const std::vector<std::string>* environment = nullptr;
};

// Starts `path` with `argv` (argv[0] is the name the program gets; an empty
// vector gives it `path`). Signals this process handles or ignores are back
// at their defaults in the child, and none is blocked. Its pid, or why it
// could not be started (E2BIG: the argument vector and environment are more
// than the host passes; EACCES, ENOENT: no program there to run).
HostResult<pid_t> start_child(const std::string& path, const std::vector<std::string>& argv, const ChildSetup& setup);

// The wait status given for a child that cannot be waited for (reaped
// elsewhere, as when SIGCHLD is ignored): its exit status is not known.
inline constexpr int CHILD_LOST = -1;

// Whether `pid` has ended, without waiting; fills `wait_status` with its
// wait status when it has (exit_status_of gives the exit status).
bool child_has_ended(pid_t pid, int& wait_status);

// A descriptor that poll finds readable once `pid`, a child not yet waited
// for, has ended, so that a wait on its output and on keys also wakes the
// moment it ends; the caller closes it. -1 where the host has no such
// descriptor (Linux before 5.3): then only asking again and again tells.
int child_end_descriptor(pid_t pid);

// Waits for `pid` to end; returns its wait status (exit_status_of gives the
// exit status).
int wait_for_child(pid_t pid);

// A wait status as one number: the exit code, or 128 + the signal that
// ended the program; -1 for CHILD_LOST.
int exit_status_of(int wait_status);

}  // namespace zarn::host
