/*
 * Answers the standard options of command-line tools and turns each answer into an exit status.
 * read_help_and_version ties the helpers together: it renames argv[0], then lets the first option
 * getopt_long returns decide. An empty optional means carry on; a value is the status to exit
 * with.
 */
#include "base/command_line.h"

#include <getopt.h>

#include <cstdio>
#include <cstring>

#include "config/version.h"

namespace zarn {

// Stores the pointer without copying the text, so name must stay valid while argv[0] is read.
void name_option_messages(char** argv, const char* name) { argv[0] = const_cast<char*>(name); }

int print_version(const char* name) {
    std::printf("%s %s\n", name, VERSION);
    return 0;
}

int suggest_help(const char* name) {
    std::fprintf(stderr, "Try '%s --help' for more information.\n", name);
    return 2;
}

std::optional<int> read_help_and_version(int argc, char** argv, const char* name, const char* usage, const char* help) {
    // 'V' is only the value returned for --version; the short list "h" leaves -V a bad option,
    // ending in status 2.
    static constexpr option LONG_OPTIONS[] = {
        {"help", no_argument, nullptr, 'h'},
        {"version", no_argument, nullptr, 'V'},
        {nullptr, 0, nullptr, 0},
    };
    name_option_messages(argv, name);
    for (int option; (option = getopt_long(argc, argv, "h", LONG_OPTIONS, nullptr)) != -1;) {
        switch (option) {
            case 'h': std::printf("%s%s", usage, help); return 0;
            case 'V': return print_version(name);
            default: return suggest_help(name);
        }
    }
    return std::nullopt;
}

bool asks_for_help(int argc, char** argv) {
    // argc is tested first, so argv[1] exists before strcmp reads it.
    return argc == 2 && (std::strcmp(argv[1], "-h") == 0 || std::strcmp(argv[1], "--help") == 0);
}

bool asks_for_version(int argc, char** argv) { return argc == 2 && std::strcmp(argv[1], "--version") == 0; }

}  // namespace zarn
