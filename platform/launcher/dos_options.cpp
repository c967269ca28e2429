/*
 * Turns dos's command line into a DosOptions and holds the help text that describes it. The parser
 * runs getopt_long over the shared option table, filling the options one by one, and checks rules
 * that span several options only after the loop, so the order in which they are given does not
 * matter to those checks. Nothing is mounted or opened here: launch_dos does that with the result
 * and relies on the checks made here. getopt_long keeps its place in process-wide variables, so
 * two parses must not run at the same time.
 */
#include "platform/launcher/dos_options.h"

#include "platform/dos/drive_table.h"
#include "platform/dos/program_search.h"
#include "platform/launcher/dos_option_table.h"

namespace zarn::host {

namespace {

// Nothing ties this text to the parser: a new option needs its value and row in
// dos_option_table.h, a case in parse_dos_options and its lines here.
constexpr std::string_view OPTION_LIST =
    "Mounts host directories, floppy images and archives as DOS drives and runs PROGRAM on them.\n"
    "  --mount X=DISK       make DISK the root of drive X: a directory, a FAT12/FAT16\n"
    "                       image file or block device, or an archive (zip, 7z, tar,\n"
    "                       lzh, cab...; images and archives are read-only: writes fail\n"
    "                       as on a write-protected disk). A folder or archive of disk\n"
    "                       folders (disk1, Disk 2...), images or archives is a changer\n"
    "                       over them; README*, *.TXT, .DS_Store, __MACOSX... beside\n"
    "                       them are left out (dos --list shows what each became)\n"
    "  --disk X=DISK        the same, DISK one disk whatever it holds\n"
    "  --mount X=D1,D2,...  a disk changer: D1 is in the drive, Ctrl-F4 or Ctrl-\\ puts the\n"
    "                       next one in (Ctrl-\\ where the desktop takes Ctrl-F4)\n"
    "  (a comma in a disk's name is written twice: --mount C=/games/a,,b is /games/a,b)\n"
    "  --drive X            the current drive at start (default: the first mounted\n"
    "                       whose disk holds PROGRAM, else the first mounted)\n"
    "  --list               show what each mount became (its disks, their files, what\n"
    "                       was left out) and start nothing\n"
    "  --auto-swap          an open of a file the disk in a changer lacks puts in the\n"
    "                       next disk that has it (the programs still prompt)\n"
    "  --path DOSPATH       the DOS search path, DOS directories separated by ';'\n"
    "                       (default: none; the host's PATH is not searched)\n"
    "  --program NAME=HOSTPATH  the DOS program NAME (found on a drive or not) runs the\n"
    "                       host program HOSTPATH, with the user's rights: for programs\n"
    "                       you trust (repeatable)\n"
    "  --code-page-437      the screen sends raw code page 437 bytes, for a terminal\n"
    "                       with a code page 437 font\n"
    "  --keys KEYS          type KEYS ahead, before PROGRAM starts: printable characters\n"
    "                       as themselves, named keys in braces: {Enter} {Esc} {Backspace}\n"
    "                       {Tab} {F1}..{F12} {Up} {Down} {Left} {Right} {Home} {End}\n"
    "                       {PgUp} {PgDn} {Ins} {Del} {Ctrl-C}, and {Swap} or {Ctrl-F4}\n"
    "                       for the disk changer's next disk; {{ is a brace, line breaks\n"
    "                       are left out. Keys beyond them come from the terminal\n"
    "  --keys-file FILE     the same, read from FILE\n"
    "  --headless           no terminal: the screen lives in memory and is written as\n"
    "                       25 lines of 80 columns and a blank line at each key wait\n"
    "                       and at the end; a key wait with no key left gets Ctrl-C\n"
    "  --screen-log FILE    with --headless: the screens go to FILE, not standard output\n"
    "  -h, --help           show this help\n"
    "  --version            show the version\n"
    "PROGRAM is sought on the current drive as .com, .exe, .bat, then on the DOS path.\n"
    "Nothing on a drive runs as a host program: a program found runs as this system's\n"
    "program of the same name when that is command, install, expando or splice, or\n"
    "as a --program of that name, and is refused otherwise; a .bat runs through\n"
    "command, line by line under the same rule. Those names found nowhere run the same.\n";

}  // namespace

// The second usage line is indented by seven spaces, the width of "usage: ", so that the two forms
// line up.
std::string dos_help() {
    return "usage: " + std::string(DOS_USAGE) + "\n       " + std::string(DOS_LIST_USAGE) + "\n" +
           std::string(OPTION_LIST);
}

// The first element of argv is taken as the program's own name and skipped. The first error ends
// the parse, and its Failure carries the text to show.
Result<DosOptions> parse_dos_options(std::span<char* const> argv) {
    DosOptions o;
    // With glibc, 0 rather than 1 also makes getopt drop its hidden state and read the leading "+"
    // anew.
    optind = 0;  // from the start, whatever was read before
    const int argc = static_cast<int>(argv.size());
    // "+": the options end at PROGRAM; what follows is PROGRAM's own.
    for (int option; (option = getopt_long(argc, argv.data(), "+h", DOS_LONG_OPTIONS, nullptr)) != -1;) {
        // -h and --help both arrive as 'h'; the other options count from 256, above any character,
        // so they cannot clash with a short option or with getopt's '?'.
        switch (option) {
            // Help and version return at once, so the checks after the loop are not applied to
            // them; an error in an earlier option still comes first.
            case DOS_HELP: o.action = DosAction::help; return o;
            case DOS_VERSION: o.action = DosAction::version; return o;
            case DOS_MOUNT:
            // Both kinds go into one list in command-line order, which decides the first mounted
            // drive that start_drive_for falls back on. The text itself is checked later, by
            // mount_all.
            case DOS_DISK: o.mounts.push_back({optarg, option == DOS_DISK ? MountAs::one_disk : MountAs::set}); break;
            case DOS_LIST: o.action = DosAction::list; break;
            case DOS_DRIVE: {
                std::string_view letter = optarg;
                // "C:" is cut to "C"; "CD" keeps both letters and is refused below.
                if (letter.size() == 2 && letter[1] == ':') letter.remove_suffix(1);
                if (letter.size() != 1 || drive_number(letter[0]) == 0)
                    return Failure{"bad drive letter '" + std::string(letter) + "'"};
                // Never 0 here, as launch_dos reads 0 as no --drive given. Whether the drive is
                // mounted is checked in mount_all. A repeated --drive replaces the earlier one.
                o.start_drive = drive_number(letter[0]);
                break;
            }
            case DOS_PATH: o.dos_path = optarg; break;
            case DOS_PROGRAM: {
                Result<UserProgram> given = parse_user_program(optarg);
                if (!given.ok()) return Failure{"--program " + std::string(optarg) + ": " + given.error};
                // Looks the name up among the --program options read so far, before this one joins
                // them.
                if (!stand_in_for(StandInPrograms{"", o.user_programs}, given.value.name).empty())
                    return Failure{"--program " + given.value.name + " is given twice"};
                o.user_programs.push_back(std::move(given.value));
                break;
            }
            case DOS_CODE_PAGE_437: o.code_page_437 = true; break;
            case DOS_KEYS:
            case DOS_KEYS_FILE:
                // typed_ahead lets the file's text replace that of --keys, so taking both would
                // silently lose keys.
                if (o.keys || o.keys_file) return Failure{"give --keys or --keys-file once"};
                (option == DOS_KEYS ? o.keys : o.keys_file) = optarg;
                break;
            case DOS_HEADLESS: o.headless = true; break;
            case DOS_SCREEN_LOG: o.screen_log = optarg; break;
            case DOS_AUTO_SWAP: o.auto_swap = true; break;
            // getopt_long returns '?' for an unknown option or a missing argument, after printing
            // its own message.
            default: return Failure{std::string(SAID_BY_GETOPT)};
        }
    }
    // For "dos --mount C=/g game -x" optind is 3, so the program becomes "game" with the argument
    // "-x".
    for (int i = optind; i < argc; ++i) o.program.emplace_back(argv[static_cast<size_t>(i)]);
    if (o.screen_log && !o.headless) return Failure{"--screen-log needs --headless"};
    // launch_dos passes an empty name to the log when the option is absent, so an empty name given
    // here would look like none.
    if (o.screen_log && o.screen_log->empty()) return Failure{"--screen-log needs a file name"};
    // start_drive_for takes the front of the mount order, which must not be empty.
    if (o.mounts.empty()) return Failure{"no drive mounted: give --mount X=DISK (see dos --help)"};
    if (o.action == DosAction::list && !o.program.empty())
        return Failure{"--list starts no program: " + o.program.front()};
    // launch_dos takes the front of the program list without looking whether there is one.
    if (o.action == DosAction::run && o.program.empty())
        return Failure{"no program given: name it after the options (see dos --help)"};
    return o;
}

}  // namespace zarn::host
