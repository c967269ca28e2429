// dos_probe: a small DOS-side program for the tests, started under dos.
//
//   dos_probe tour           on drive A of a changer A=d1,d2 with C=dir: copies
//                            A:DATA1.TXT to C:\OUT through run_command, waits
//                            for the key g (Ctrl-F4 before it swaps the disk),
//                            then starts itself from disk 2 to copy
//                            A:DATA2.TXT to C:\OUT\READ.TXT; ends with 7
//   dos_probe show SRC DST   copies the DOS file SRC to DST
//   dos_probe args ...       prints each argument as [ARG] and the host
//                            directory it works in; ends with the argument count
//   dos_probe env NAME...    prints NAME=VALUE for each, or "NAME unset"
//   dos_probe keys           reads a key, starts "dos_probe key" (which reads
//                            one), reads another; each key printed as a number
//                            on a line of its own
//   dos_probe end            takes drive B's directory away, then makes a
//                            directory on B with a critical-error handler that
//                            answers "end"; ends with 30 if that call returns
//   dos_probe machine        prints the machine's shared counts as
//                            "running N started N indexes N"; ends with 0, or
//                            60 when there is no shared state
//   dos_probe mkdir PATH     makes the DOS directory PATH through
//                            make_directory, with a critical-error handler
//                            that answers "fail"; ends with 0, or 50 when
//                            the call fails
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "base/standard_streams.h"
#include "platform/dos/drive_paths.h"
#include "platform/dos/drive_table.h"
#include "platform/dos/host_dos.h"
#include "platform/dos/machine_state.h"
#include "platform/terminal/plain_console.h"

namespace zarn::test {
namespace {

using namespace zarn::host;

int tour() {
    const std::optional<DriveTable> table = load_drive_table_or_explain("dos_probe tour");
    if (!table) return 2;
    PlainConsole console;
    HostDos dos(*table, console);
    dos.set_program_end([](int status) { std::exit(status); });
    if (dos.get_current_drive() != 1) return 10;
    if (dos.run_command("copy A:DATA1.TXT C:\\OUT") != 0) return 11;
    while (dos.read_key() != 'g') {}
    const std::string_view args[] = {"show", "A:DATA2.TXT", "C:\\OUT\\READ.TXT"};
    if (dos.start_program("DOS_PROBE", args) != 0) return 12;
    return 7;
}

int show(const char* source, const char* target) {
    const std::optional<DriveTable> table = load_drive_table_or_explain("dos_probe show SRC DST");
    if (!table) return 2;
    const DrivePath from = resolve_drive_path(*table, source);
    const DrivePath to = resolve_drive_path(*table, target);
    if (from.status != PathStatus::ok || to.status != PathStatus::ok) return 20;
    const HostResult<std::unique_ptr<DriveFile>> in = from.files->open(from);
    if (!in.ok()) return 21;
    WholeFile out(drive_place(to), ".probe-");
    if (out.start() != 0 || !copy_drive_file(*in.value, out).ok() || out.finish() != 0) return 22;
    return 0;
}

int end() {
    const std::optional<DriveTable> table = load_drive_table_or_explain("dos_probe end");
    if (!table) return 2;
    if (table->drive(2) == nullptr || rmdir(table->drive(2)->root().c_str()) != 0) return 31;
    PlainConsole console;
    HostDos dos(*table, console);
    dos.set_program_end([](int status) { std::exit(status); });
    dos.set_critical_error_handler([](uint16_t, uint16_t, const void*) { return zarn::CRITICAL_END; });
    dos.make_directory("B:\\GAME");
    return 30;
}

int make_directory(const char* path) {
    const std::optional<DriveTable> table = load_drive_table_or_explain("dos_probe mkdir PATH");
    if (!table) return 2;
    PlainConsole console;
    HostDos dos(*table, console);
    dos.set_critical_error_handler([](uint16_t, uint16_t, const void*) { return zarn::CRITICAL_FAIL; });
    return dos.make_directory(path) == 0 ? 0 : 50;
}

// One key (an extended key is two reads, 0 and the scan code) on a line.
void print_key(HostDos& dos) {
    const int key = dos.read_key();
    if (key == 0) {
        std::printf("0 %d\n", dos.read_key());
    } else {
        std::printf("%d\n", key);
    }
    std::fflush(stdout);
}

int keys(bool with_child) {
    const std::optional<DriveTable> table = load_drive_table_or_explain("dos_probe keys");
    if (!table) return 2;
    PlainConsole console;
    HostDos dos(*table, console);
    print_key(dos);
    if (!with_child) return 0;
    const std::string_view args[] = {"key"};
    if (dos.start_program("DOS_PROBE", args) != 0) return 40;
    print_key(dos);
    return 0;
}

int args(int argc, char** argv) {
    for (int i = 2; i < argc; ++i) std::printf("[%s]\n", argv[i]);
    char cwd[PATH_MAX] = {};
    std::printf("cwd %s\n", getcwd(cwd, sizeof cwd) != nullptr ? cwd : "?");
    return argc - 2;
}

int env(int argc, char** argv) {
    for (int i = 2; i < argc; ++i) {
        const char* value = std::getenv(argv[i]);
        if (value != nullptr) std::printf("%s=%s\n", argv[i], value);
        else std::printf("%s unset\n", argv[i]);
    }
    return 0;
}

int machine() {
    const std::optional<host::MachineCounts> counts = host::machine_counts();
    if (!counts) return 60;
    std::printf("running %u started %u indexes %u\n", counts->running, counts->started, counts->archive_indexes);
    return 0;
}

}  // namespace
}  // namespace zarn::test

using namespace zarn::test;

int main(int argc, char** argv) {
    if (!zarn::open_standard_streams()) return 1;
    if (argc == 2 && std::strcmp(argv[1], "tour") == 0) return tour();
    if (argc == 4 && std::strcmp(argv[1], "show") == 0) return show(argv[2], argv[3]);
    if (argc == 2 && std::strcmp(argv[1], "end") == 0) return end();
    if (argc == 3 && std::strcmp(argv[1], "mkdir") == 0) return make_directory(argv[2]);
    if (argc == 2 && std::strcmp(argv[1], "machine") == 0) return machine();
    if (argc == 2 && std::strcmp(argv[1], "keys") == 0) return keys(true);
    if (argc == 2 && std::strcmp(argv[1], "key") == 0) return keys(false);
    if (argc >= 2 && std::strcmp(argv[1], "args") == 0) return args(argc, argv);
    if (argc >= 2 && std::strcmp(argv[1], "env") == 0) return env(argc, argv);
    std::fprintf(stderr,
                 "usage: dos_probe tour | show SRC DST | args ... | env NAME... | keys | key | end | mkdir PATH\n");
    return 2;
}
