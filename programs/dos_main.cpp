// dos: the host machine. Mounts host directories and floppy images as DOS
// drives and starts a DOS program on them.
//
//   dos --mount A=DISK[,DISK...] [--mount X=DISK]... [--drive X] PROGRAM [ARG...]
//
// A DISK is a host directory, or a FAT12/FAT16 image file or block device
// (read-only). Several disks for one letter make a disk changer; Ctrl-F4 at a key
// wait puts the next one in. The drive table travels to PROGRAM (and to every
// program it starts) in the environment, and COMSPEC names the `command`
// beside this program. Bad use: one line on stderr, status 2; otherwise dos
// ends with PROGRAM's status.
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos/dos_path.h"
#include "platform/dos/drive_table.h"
#include "platform/dos/host_dos.h"
#include "platform/terminal/plain_console.h"
#include "platform/dos/program_search.h"
#include "platform/files/posix_files.h"

namespace {

using namespace zarn;
using namespace zarn::host;

constexpr char USAGE[] = "dos --mount A=DISK[,DISK...] [--mount X=DISK]... [--drive X] PROGRAM [ARG...]";

void print_help() {
    std::printf(
        "usage: %s\n"
        "Mounts host directories and floppy images as DOS drives and runs PROGRAM on them.\n"
        "  --mount X=DISK       make DISK the root of drive X: a directory, or a FAT12/FAT16\n"
        "                       image file or block device (read-only: writes fail as on a\n"
        "                       write-protected disk)\n"
        "  --mount X=D1,D2,...  a disk changer: D1 is in the drive, Ctrl-F4 puts the next one in\n"
        "  --drive X            the current drive at start (default: the first mounted)\n"
        "PROGRAM is sought on the current drive as .com, .exe, .bat, then in PATH; a DOS\n"
        "executable runs as the host program of the same name beside dos.\n",
        USAGE);
}

int bad_use(const std::string& message) {
    std::fprintf(stderr, "dos: %s\n", message.c_str());
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    DriveTable table;
    int first_mount = 0;
    int start_drive = 0;
    int i = 1;
    for (; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            print_help();
            return 0;
        }
        if (arg == "--") {
            ++i;
            break;
        }
        if (arg == "--mount" || arg.starts_with("--mount=")) {
            std::string_view mount;
            if (arg == "--mount") {
                if (i + 1 >= argc) return bad_use("--mount needs X=DIR");
                mount = argv[++i];
            } else {
                mount = arg.substr(8);
            }
            const MountResult mounted = add_mount(table, mount);
            if (!mounted.ok) return bad_use(mounted.error);
            if (first_mount == 0) first_mount = drive_number(mount[0]);
            continue;
        }
        if (arg == "--drive" || arg.starts_with("--drive=")) {
            std::string_view letter;
            if (arg == "--drive") {
                if (i + 1 >= argc) return bad_use("--drive needs a drive letter");
                letter = argv[++i];
            } else {
                letter = arg.substr(8);
            }
            if (letter.size() == 2 && letter[1] == ':') letter.remove_suffix(1);
            if (letter.size() != 1 || drive_number(letter[0]) == 0)
                return bad_use("bad drive letter '" + std::string(letter) + "'");
            start_drive = drive_number(letter[0]);
            continue;
        }
        if (arg.starts_with("-")) return bad_use("unknown option " + std::string(arg) + " (see dos --help)");
        break;
    }
    if (first_mount == 0) return bad_use("no drive mounted (usage: " + std::string(USAGE) + ")");
    if (i >= argc) return bad_use("no program given (usage: " + std::string(USAGE) + ")");
    if (start_drive == 0) start_drive = first_mount;
    if (table.drive(start_drive) == nullptr)
        return bad_use(std::string("drive ") + drive_letter(start_drive) + ": is not mounted");
    table.current_drive = start_drive;

    const std::string program = argv[i];
    std::vector<std::string_view> args(argv + i + 1, argv + argc);

    const std::string here = running_program_dir();
    if (!here.empty()) setenv("COMSPEC", join_host_path(here, "command").c_str(), 1);

    PlainConsole console;
    HostDos dos(table, console);
    dos.set_program_end([](int status) { std::exit(status); });
    const std::optional<FoundProgram> found = dos.find(program);
    if (!found) return bad_use("program not found: " + program);
    if (found->kind == ProgramKind::cannot_run)
        return bad_use("cannot run " + found->dos_path + ": no host program of that name beside dos");
    if (const int changer = first_changer(table); changer != 0)
        console.show_disk(drive_letter(changer), 1, static_cast<int>(table.drive(changer)->disks.size()));
    const int status = dos.run_found(*found, program, args);
    if (status < 0) return bad_use("cannot start " + found->dos_path);
    return status;
}
