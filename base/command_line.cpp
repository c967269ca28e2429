#include "base/command_line.h"

#include <cstdio>
#include <cstring>

#include "config/version.h"

namespace zarn {

void name_option_messages(char** argv, const char* name) { argv[0] = const_cast<char*>(name); }

int print_version(const char* name) {
    std::printf("%s %s\n", name, VERSION);
    return 0;
}

int suggest_help(const char* name) {
    std::fprintf(stderr, "Try '%s --help' for more information.\n", name);
    return 2;
}

bool asks_for_help(int argc, char** argv) {
    return argc == 2 && (std::strcmp(argv[1], "-h") == 0 || std::strcmp(argv[1], "--help") == 0);
}

bool asks_for_version(int argc, char** argv) { return argc == 2 && std::strcmp(argv[1], "--version") == 0; }

}  // namespace zarn
