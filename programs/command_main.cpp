// command: the command interpreter that run_command starts as COMSPEC.
//
//   command /c LINE
//
// Runs LINE (the words after /c, joined by blanks) and ends with its status.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include "base/command_line.h"
#include "base/parent_link.h"
#include "base/standard_streams.h"
#include "platform/console/output_failure.h"
#include "platform/dos/command_interpreter.h"
#include "platform/dos/drive_table.h"
#include "platform/dos/host_dos.h"
#include "platform/dos/machine_state.h"
#include "platform/terminal/plain_console.h"

namespace {

constexpr char USAGE[] = "command /c LINE";

void print_help() {
    std::printf(
        "usage: %s\n"
        "Runs one command line on the drives of dos: the built-ins\n"
        "  copy SRC [DST]   copy a file (into the current directory when DST is left out)\n"
        "  subst X: /d      remove a substitution (there are none on this machine)\n"
        "or a program, sought with .com, .exe, .bat in the current directory, then on\n"
        "the DOS path (PATH under dos).\n"
        "  -h, --help, /?  show this help (the only argument)\n"
        "  --version       show the version (the only argument)\n",
        USAGE);
}

}  // namespace

int main(int argc, char** argv) {
    if (!zarn::open_standard_streams()) return 2;
    zarn::end_with_parent();
    using namespace zarn::host;
    // The line keeps DOS syntax: these are options only as the one argument.
    if (zarn::asks_for_help(argc, argv) || (argc == 2 && std::strcmp(argv[1], "/?") == 0)) {
        print_help();
        return 0;
    }
    if (zarn::asks_for_version(argc, argv)) return zarn::print_version("command");
    // Loaded after help and version, so both answer even where no drive table can be had. A wrong
    // command line is reported only once the table is there.
    const std::optional<DriveTable> table = load_drive_table_or_explain(USAGE);
    if (!table) return 2;
    output_failure_report() = note_output_failure;
    // argc is tested first, so argv[1] is compared only when there is one. `/c` with nothing after
    // it passes and runs an empty line.
    if (argc < 2 || (std::strcmp(argv[1], "/c") != 0 && std::strcmp(argv[1], "/C") != 0)) {
        std::fprintf(stderr, "usage: %s\n", USAGE);
        return 2;
    }
    std::string line;
    for (int i = 2; i < argc; ++i) {
        // No blank goes before the first word: the arguments /c, copy, a.txt, b.txt give "copy
        // a.txt b.txt". Blanks inside one argument stay as they are.
        if (i > 2) line += ' ';
        line += argv[i];
    }
    PlainConsole console;
    HostDos dos(*table, console);
    // std::exit does not come back to main: a status handed over here becomes the process's own,
    // and the value run_command_line returns counts only when the line ends in the ordinary way.
    dos.set_program_end([](int status) { std::exit(status); });
    const int status = run_command_line(dos, console, line);
    // Comes after the whole line has run, with its status already kept for the return.
    console.flush();
    return status;
}
