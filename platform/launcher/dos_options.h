// What `dos` is asked to do, read from its command line: the record of its
// options, the parser that fills it (nothing is mounted, opened or read
// here: that is the launch's, dos_launch.h), and the usage and help text,
// written once here for --help; the man page and the README are checked
// against it by a test.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "platform/dos/disk_mount.h"
#include "platform/dos/user_programs.h"

namespace zarn::host {

// The two ways dos is started, each a line of the usage.
inline constexpr std::string_view DOS_USAGE =
    "dos --mount A=DISK[,DISK...] [--mount X=DISK]... [--disk X=DISK]... [--drive X] [--path DOSPATH] "
    "[--program NAME=HOSTPATH]... [--auto-swap] [--code-page-437] [--keys KEYS | --keys-file FILE] "
    "[--headless [--screen-log FILE]] PROGRAM [ARG...]";
inline constexpr std::string_view DOS_LIST_USAGE =
    "dos --list --mount A=DISK[,DISK...] [--mount X=DISK]... [--disk X=DISK]...";

// What --help prints: the usage, then what each option does.
std::string dos_help();

enum class DosAction : uint8_t { run, list, help, version };

// A --mount (MountAs::set) or --disk (MountAs::one_disk), as given.
struct MountOption {
    std::string text;  // "X=DISK[,DISK...]"
    MountAs as = MountAs::set;
};

struct DosOptions {
    DosAction action = DosAction::run;
    std::vector<MountOption> mounts;  // in the order given
    int start_drive = 0;              // --drive; 0: dos chooses
    std::string dos_path;             // --path
    std::vector<UserProgram> user_programs;
    bool code_page_437 = false;
    std::optional<std::string> keys;       // --keys
    std::optional<std::string> keys_file;  // --keys-file
    bool headless = false;
    std::optional<std::string> screen_log;
    bool auto_swap = false;
    std::vector<std::string> program;  // PROGRAM and its arguments
};

// The error of a bad use that getopt has printed already (an unknown
// option, a missing argument): the caller only points to --help.
inline constexpr std::string_view SAID_BY_GETOPT = "(said by getopt)";

// Reads `argv` (argv[0] is dos's own name). Bad use is a one-line error,
// or SAID_BY_GETOPT. With --help or --version nothing else is looked at.
Result<DosOptions> parse_dos_options(std::span<char* const> argv);

}  // namespace zarn::host
