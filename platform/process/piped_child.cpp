#include "platform/process/piped_child.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>

#include "platform/process/child_process.h"

namespace zarn::host {
namespace {

// How often a running child is checked for having ended where the host gives
// no descriptor that tells (something it started may hold the output pipe
// after it ends, and once the pipe has closed only the watch's descriptors
// are waited on).
constexpr int CHILD_CHECK_MS = 50;

// The most output taken from the pipe once the child has ended.
constexpr int MAX_CHUNKS_AFTER_END = 64;

// Reads one chunk of the child's output into the watch. False at the end
// of the pipe (or an error); true when something came or nothing was there.
bool take_output(int fd, PipedChildWatch& watch) {
    char chunk[4096];
    for (;;) {
        const ssize_t n = read(fd, chunk, sizeof chunk);
        if (n > 0) {
            watch.output(std::string_view(chunk, static_cast<size_t>(n)));
            return true;
        }
        if (n < 0 && errno == EINTR) continue;
        return n < 0 && errno == EAGAIN;
    }
}

}  // namespace

HostResult<int> run_piped_child(const std::string& host_path, const std::vector<std::string>& argv,
                                const std::vector<std::string>* environment, PipedChildWatch& watch) {
    int pipe_fds[2];
    if (pipe2(pipe_fds, O_CLOEXEC) != 0) return HostError{errno};
    const int output = pipe_fds[0];
    ChildSetup setup;
    setup.output_fd = pipe_fds[1];
    setup.null_input = true;
    setup.own_group = true;
    setup.environment = environment;
    const HostResult<pid_t> started = start_child(host_path, argv, setup);
    close(pipe_fds[1]);
    if (!started.ok()) {
        close(output);
        return HostError{started.error};
    }
    const pid_t pid = started.value;
    fcntl(output, F_SETFL, fcntl(output, F_GETFL) | O_NONBLOCK);

    // Readable once the child has ended: the wait below then wakes at once,
    // whether or not the output pipe has closed before.
    const int child_end = child_end_descriptor(pid);
    bool output_open = true;
    int status = 0;
    for (;;) {
        if (child_has_ended(pid, status)) break;
        std::array<pollfd, MAX_WATCHED_BESIDE_OUTPUT + 2> watched{};
        const std::size_t beside = watch.watch(std::span(watched).first<MAX_WATCHED_BESIDE_OUTPUT>());
        std::size_t count = beside;
        if (output_open) watched[count++] = pollfd{output, POLLIN, 0};
        if (count == 0) {
            // Nothing left to take or pass on: only the end is awaited.
            status = wait_for_child(pid);
            break;
        }
        if (child_end >= 0) watched[count++] = pollfd{child_end, POLLIN, 0};
        if (poll(watched.data(), count, child_end >= 0 ? -1 : CHILD_CHECK_MS) <= 0) continue;
        if (output_open && watched[beside].revents != 0) output_open = take_output(output, watch);
        if (beside > 0) watch.woken(std::span<const pollfd>(watched.data(), beside), pid);
    }
    // What the child wrote just before it ended.
    for (int i = 0; output_open && i < MAX_CHUNKS_AFTER_END; ++i) {
        pollfd p{output, POLLIN, 0};
        if (poll(&p, 1, 0) <= 0) break;
        output_open = take_output(output, watch);
    }
    close(output);
    if (child_end >= 0) close(child_end);
    return exit_status_of(status);
}

}  // namespace zarn::host
