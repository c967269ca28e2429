// For the parent-link tests: follows its parent as every started program
// does, then prints what is left of the parent variable ("-" for none) and
// its parent-death signal, and ends with 0.
#include <sys/prctl.h>

#include <cstdio>
#include <cstdlib>

#include "base/parent_link.h"

int main() {
    zarn::end_with_parent();
    const char* left = std::getenv(zarn::PARENT_PID_VARIABLE);
    int signal = 0;
    prctl(PR_GET_PDEATHSIG, &signal);
    std::printf("%s %d\n", left != nullptr ? left : "-", signal);
    return 0;
}
