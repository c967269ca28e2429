// dos's options as getopt_long reads them: the one table, for dos's own
// parser (dos_options.cpp) and for zarn-setup, which passes them on to dos
// and must know which take an argument. A header alone, so that a program
// that only passes options on links nothing of the launcher.
#pragma once

#include <getopt.h>

#include <span>

namespace zarn::host {

enum DosOption : int {
    DOS_HELP = 'h',
    DOS_MOUNT = 256,
    DOS_DISK,
    DOS_LIST,
    DOS_DRIVE,
    DOS_PATH,
    DOS_PROGRAM,
    DOS_CODE_PAGE_437,
    DOS_VERSION,
    DOS_KEYS,
    DOS_KEYS_FILE,
    DOS_HEADLESS,
    DOS_SCREEN_LOG,
    DOS_AUTO_SWAP,
};

// Ends with getopt_long's all-zero entry.
inline constexpr option DOS_LONG_OPTIONS[] = {
    {"help", no_argument, nullptr, DOS_HELP},
    {"version", no_argument, nullptr, DOS_VERSION},
    {"mount", required_argument, nullptr, DOS_MOUNT},
    {"disk", required_argument, nullptr, DOS_DISK},
    {"list", no_argument, nullptr, DOS_LIST},
    {"drive", required_argument, nullptr, DOS_DRIVE},
    {"path", required_argument, nullptr, DOS_PATH},
    {"program", required_argument, nullptr, DOS_PROGRAM},
    {"code-page-437", no_argument, nullptr, DOS_CODE_PAGE_437},
    {"keys", required_argument, nullptr, DOS_KEYS},
    {"keys-file", required_argument, nullptr, DOS_KEYS_FILE},
    {"headless", no_argument, nullptr, DOS_HEADLESS},
    {"screen-log", required_argument, nullptr, DOS_SCREEN_LOG},
    {"auto-swap", no_argument, nullptr, DOS_AUTO_SWAP},
    {nullptr, 0, nullptr, 0},
};

}  // namespace zarn::host
