// A child program whose output a console takes as it comes: standard input
// on /dev/null, standard output and error on a pipe read while the child
// runs, and what it wrote just before its end. The console on a terminal
// and the headless one share this loop; what a console does beside it
// (keys, resizes) it says through a PipedChildWatch.
#pragma once

#include <poll.h>
#include <sys/types.h>

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace zarn::host {

// How many descriptors a watch may add to the child's output.
inline constexpr std::size_t MAX_WATCHED_BESIDE_OUTPUT = 2;

class PipedChildWatch {
public:
    virtual ~PipedChildWatch() = default;
    // A chunk of the child's output, as it came.
    virtual void output(std::string_view bytes) = 0;
    // Before each wait: the descriptors to wait on beside the output, put
    // at the front of `fds`; returns how many.
    virtual std::size_t watch(std::span<pollfd, MAX_WATCHED_BESIDE_OUTPUT> fds) = 0;
    // After a wait that something ended, once the output that came is
    // taken: the descriptors watch gave, their revents filled in. `child`
    // leads the child's process group.
    virtual void woken(std::span<const pollfd> fds, pid_t child) = 0;
};

// Starts `host_path` with `argv` in a process group of its own, with
// `environment` as its whole environment (this process's when nullptr),
// and hands its output to `watch` until it ends. Its exit status, 128 +
// signal when a signal ended it; or why it could not be started.
HostResult<int> run_piped_child(const std::string& host_path, const std::vector<std::string>& argv,
                                const std::vector<std::string>* environment, PipedChildWatch& watch);

}  // namespace zarn::host
