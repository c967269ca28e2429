#include "base/parent_link.h"

#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <string>
#ifdef __linux__
#include <sys/prctl.h>
#endif

namespace zarn {

void end_with_parent() {
    const char* value = std::getenv(PARENT_PID_VARIABLE);
    if (value == nullptr) return;
    char* end = nullptr;
    const long parent = std::strtol(value, &end, 10);
    const bool named = end != value && *end == '\0' && parent > 0;
    unsetenv(PARENT_PID_VARIABLE);
    if (!named) return;
    // Started through another program (a shell, say): not ours to follow.
    if (getppid() != static_cast<pid_t>(parent)) return;
#ifdef __linux__
    prctl(PR_SET_PDEATHSIG, SIGHUP);
    // The parent may have ended between the look and the request.
    if (getppid() != static_cast<pid_t>(parent)) raise(SIGHUP);
#endif
}

}  // namespace zarn
