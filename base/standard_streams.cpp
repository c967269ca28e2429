/*
 * Probes descriptors 0 to 2 and plugs each closed one with /dev/null, giving up at the first
 * failure.
 */
#include "base/standard_streams.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

namespace zarn {

bool open_standard_streams() {
    std::signal(SIGXFSZ, SIG_IGN);
    // Ascending order keeps every lower descriptor open by the time fd is tried, so open normally
    // returns fd itself.
    for (int fd = 0; fd <= 2; ++fd) {
        if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        // The lowest free descriptor is the one just found closed.
        const int opened = open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
        if (opened < 0) return false;
        if (opened != fd) {
            const bool moved = dup2(opened, fd) == fd;
            close(opened);
            if (!moved) return false;
        }
    }
    return true;
}

}  // namespace zarn
