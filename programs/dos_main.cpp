// dos: the host machine. Mounts host directories, floppy images and archives
// of disks as DOS drives and starts a DOS program on them.
//
//   dos --mount A=DISK[,DISK...] [--mount X=DISK]... [--disk X=DISK]... [--drive X] [--path DOSPATH]
//       [--program NAME=HOSTPATH]... [--auto-swap] [--code-page-437] [--keys KEYS | --keys-file FILE]
//       [--headless [--screen-log FILE]] PROGRAM [ARG...]
//
//   dos --list --mount ... shows what each mount became and starts nothing.
//
// A DISK is a host directory, a FAT12/FAT16 image file or block device
// (read-only), or an archive of disks (read-only); --mount takes it by the
// rules of disk sets (disk_set.h), --disk as one disk. Several disks for one
// letter make a disk changer; --auto-swap: an open of a file that the disk in
// a changer lacks puts in the next disk that has it. Ctrl-F4 (or
// Ctrl-\, which desktops leave to the terminal) at a key wait puts the next
// one in. The drive table travels to PROGRAM (and to every program it starts)
// in the environment, PATH is the DOS path (--path, empty by default) for dos
// and every program it starts, and COMSPEC names this system's `command`.
// Nothing found on a drive runs as it is: a program found runs as this
// system's program of its name (command, install, expando, splice), or as
// the host program that --program gives for its name, or is refused. Those
// names found on no drive run the same. Bad use: a message on stderr, status 2; otherwise dos ends with
// PROGRAM's status. SIGINT, SIGTERM and SIGHUP go on to PROGRAM; when a
// signal ended it, dos puts the terminal back as it found it.
//
// --keys puts keys into the keyboard buffer before PROGRAM starts, as if
// typed ahead (key_script.h for the syntax, typed_keys.h for the buffer).
// --headless touches no terminal: a program with a screen keeps it in memory
// and writes it as text to standard output (or --screen-log FILE) at each
// key wait and at its end; a key wait with no key left gets Ctrl-C, and dos
// says so in one line.
#include <fcntl.h>
#include <getopt.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/command_line.h"
#include "base/grouped_digits.h"
#include "base/standard_streams.h"
#include "base/visible_text.h"
#include "platform/dos/disk_archive.h"
#include "platform/dos/disk_mount.h"
#include "platform/dos/drive_table.h"
#include "platform/dos/host_dos.h"
#include "platform/dos/host_path_walk.h"
#include "platform/dos/machine_state.h"
#include "platform/dos/mount_listing.h"
#include "platform/dos/program_search.h"
#include "platform/dos/user_programs.h"
#include "platform/files/posix_files.h"
#include "platform/terminal/cp437_unicode.h"
#include "platform/terminal/headless_console.h"
#include "platform/terminal/key_script.h"
#include "platform/terminal/plain_console.h"
#include "platform/terminal/screen_log.h"
#include "platform/terminal/terminal_session.h"
#include "platform/terminal/typed_keys.h"

namespace {

using namespace zarn;
using namespace zarn::host;

constexpr char NAME[] = "dos";
constexpr char USAGE[] =
    "dos --mount A=DISK[,DISK...] [--mount X=DISK]... [--disk X=DISK]... [--drive X] [--path DOSPATH] [--program "
    "NAME=HOSTPATH]... "
    "[--auto-swap] [--code-page-437] [--keys KEYS | --keys-file FILE] [--headless [--screen-log FILE]] PROGRAM "
    "[ARG...]";

enum Option {
    HELP = 'h',
    MOUNT = 256,
    DRIVE,
    PATH,
    PROGRAM,
    CODE_PAGE_437,
    VERSION,
    KEYS,
    KEYS_FILE,
    HEADLESS,
    SCREEN_LOG,
    AUTO_SWAP,
    DISK,
    LIST
};

constexpr option LONG_OPTIONS[] = {
    {"help", no_argument, nullptr, HELP},
    {"version", no_argument, nullptr, VERSION},
    {"mount", required_argument, nullptr, MOUNT},
    {"drive", required_argument, nullptr, DRIVE},
    {"path", required_argument, nullptr, PATH},
    {"program", required_argument, nullptr, PROGRAM},
    {"code-page-437", no_argument, nullptr, CODE_PAGE_437},
    {"keys", required_argument, nullptr, KEYS},
    {"keys-file", required_argument, nullptr, KEYS_FILE},
    {"headless", no_argument, nullptr, HEADLESS},
    {"screen-log", required_argument, nullptr, SCREEN_LOG},
    {"auto-swap", no_argument, nullptr, AUTO_SWAP},
    {"disk", required_argument, nullptr, DISK},
    {"list", no_argument, nullptr, LIST},
    {nullptr, 0, nullptr, 0},
};

void print_help() {
    std::printf(
        "usage: %s\n"
        "       dos --list --mount A=DISK[,DISK...] [--mount X=DISK]... [--disk X=DISK]...\n"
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
        "command, line by line under the same rule. Those names found nowhere run the same.\n",
        USAGE);
}

// An empty directory of this process's own, made (mode 0700, in TMPDIR or
// /tmp) and entered when asked for, and removed at the end when still empty.
class PrivateDir {
public:
    explicit PrivateDir(bool wanted) {
        if (!wanted) return;
        const char* tmp = std::getenv("TMPDIR");
        path_ = std::string(tmp != nullptr && *tmp == '/' ? tmp : "/tmp") + "/zarn-dos-XXXXXX";
        const bool made = mkdtemp(path_.data()) != nullptr;
        if (made && chdir(path_.c_str()) == 0) return;
        error_ = path_ + ": " + std::strerror(errno);
        if (made) rmdir(path_.c_str());
        path_.clear();
    }
    ~PrivateDir() {
        if (!path_.empty()) rmdir(path_.c_str());
    }
    PrivateDir(const PrivateDir&) = delete;
    PrivateDir& operator=(const PrivateDir&) = delete;

    bool failed() const { return !error_.empty(); }
    const std::string& error() const { return error_; }

private:
    std::string path_;
    std::string error_;
};

// Some drive from C to F can be written now.
bool any_writable_target(const DriveTable& table) {
    for (int number = 3; number <= 6; ++number) {
        if (table.drive(number) == nullptr) continue;
        const std::shared_ptr<const DriveFiles> files = drive_files_now(table, number);
        if (files != nullptr && files->writable()) return true;
    }
    return false;
}

// The line names what the user gave and what disks hold: made visible, so
// no byte of it acts on the terminal.
int bad_use(const std::string& message) {
    std::fprintf(stderr, "%s: %s\n", NAME, visible_text(message).c_str());
    return 2;
}

// A descriptor number for the environment, for the programs that inherit it.
void set_fd_variable(const char* name, int fd) { setenv(name, std::to_string(fd).c_str(), 1); }

// The letter of the drive one of whose disks the host file `path` is
// (device and inode, links followed); "" when none is, or nothing is there.
std::string drive_whose_disk_is(const DriveTable& table, const std::string& path) {
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) return {};
    const FileIdentity id = identity_of(st);
    for (int number = 1; number <= DRIVE_COUNT; ++number) {
        const Drive* drive = table.drive(number);
        if (drive == nullptr) continue;
        for (const FileIdentity& disk : drive->identities)
            if (disk == id) return drive_name(number);
    }
    return {};
}

// The most bytes a key script may hold.
constexpr size_t MAX_KEY_SCRIPT = 1 << 20;

}  // namespace

int main(int argc, char** argv) {
    if (!zarn::open_standard_streams()) return 2;
    DriveTable table;
    int start_drive = 0;
    std::string dos_path;
    bool code_page_437 = false;
    std::optional<std::string> key_text;
    const char* key_source = nullptr;  // the option that gave key_text
    bool headless = false;
    std::optional<std::string> screen_log;
    std::optional<std::string> keys_file;
    std::vector<UserProgram> user_programs;
    std::vector<int> mount_order;  // the drives in the order they were mounted
    LeftOutByDrive left_out;
    bool list = false;
    name_option_messages(argv, NAME);
    // "+": the options end at PROGRAM; what follows is PROGRAM's own.
    for (int option; (option = getopt_long(argc, argv, "+h", LONG_OPTIONS, nullptr)) != -1;) {
        switch (option) {
            case HELP: print_help(); return 0;
            case VERSION: return print_version(NAME);
            case MOUNT:
            case DISK: {
                const std::string_view mount = optarg;
                MountReport report;
                const MountResult mounted =
                    add_mount(table, mount, option == DISK ? MountAs::one_disk : MountAs::set, &report);
                if (!mounted.ok()) return bad_use(mounted.error);
                for (const std::string& note : report.notes) std::fprintf(stderr, "%s: %s\n", NAME, note.c_str());
                const int number = drive_number(mount[0]);
                mount_order.push_back(number);
                left_out[static_cast<size_t>(number - 1)] = std::move(report.left_out);
                break;
            }
            case LIST: list = true; break;
            case DRIVE: {
                std::string_view letter = optarg;
                if (letter.size() == 2 && letter[1] == ':') letter.remove_suffix(1);
                if (letter.size() != 1 || drive_number(letter[0]) == 0)
                    return bad_use("bad drive letter '" + std::string(letter) + "'");
                start_drive = drive_number(letter[0]);
                break;
            }
            case PATH: dos_path = optarg; break;
            case PROGRAM: {
                Result<UserProgram> given = parse_user_program(optarg);
                if (!given.ok()) return bad_use("--program " + std::string(optarg) + ": " + given.error);
                if (!stand_in_for(StandIns{"", user_programs}, given.value.name).empty())
                    return bad_use("--program " + given.value.name + " is given twice");
                user_programs.push_back(std::move(given.value));
                break;
            }
            case CODE_PAGE_437: code_page_437 = true; break;
            case KEYS:
            case KEYS_FILE: {
                if (key_text) return bad_use("give --keys or --keys-file once");
                key_source = option == KEYS ? "--keys" : "--keys-file";
                // A file is read once every disk is mounted (it may be none).
                if (option == KEYS) key_text = optarg;
                else keys_file = optarg;
                key_text = key_text.value_or("");
                break;
            }
            case HEADLESS: headless = true; break;
            case SCREEN_LOG: screen_log = optarg; break;
            case AUTO_SWAP: table.auto_swap = true; break;
            default: return suggest_help(NAME);  // getopt_long has said what was wrong
        }
    }
    if (screen_log && !headless) return bad_use("--screen-log needs --headless");
    if (screen_log && screen_log->empty()) return bad_use("--screen-log needs a file name");
    // Neither the log nor the keys may be a disk: the log would be written
    // over it, and a disk is no key script.
    if (screen_log) {
        if (const std::string drive = drive_whose_disk_is(table, *screen_log); !drive.empty())
            return bad_use("--screen-log " + *screen_log + " is drive " + drive + "'s disk: name another file");
    }
    if (keys_file) {
        if (const std::string drive = drive_whose_disk_is(table, *keys_file); !drive.empty())
            return bad_use("--keys-file " + *keys_file + " is drive " + drive + "'s disk, no key script");
        const HostResult<std::vector<uint8_t>> bytes = read_whole_file(*keys_file, MAX_KEY_SCRIPT);
        if (!bytes.ok() && bytes.error == EFBIG)
            return bad_use("--keys-file " + *keys_file + " holds more than the 1 MiB a key script may");
        if (!bytes.ok()) return bad_use("cannot read " + *keys_file + ": " + std::strerror(bytes.error));
        key_text = std::string(bytes.value.begin(), bytes.value.end());
    }
    KeyScript keys;
    if (key_text) {
        keys = parse_key_script(*key_text);
        if (!keys.ok()) return bad_use(std::string(key_source) + ": " + keys.error);
    }
    if (mount_order.empty()) return bad_use("no drive mounted: give --mount X=DISK (see dos --help)");
    if (start_drive != 0 && table.drive(start_drive) == nullptr)
        return bad_use("drive " + drive_name(start_drive) + " is not mounted");
    if (list) {
        if (optind < argc) return bad_use("--list starts no program: " + std::string(argv[optind]));
        if (start_drive != 0) table.current_drive = start_drive;
        const std::string listing = mount_listing(table, left_out, [](std::string_view name, bool cp437) {
            if (!cp437) return visible_text(name);
            std::string glyphs;
            for (const char c : name) append_cp437_utf8(static_cast<uint8_t>(c), glyphs);
            return visible_text(glyphs);
        });
        std::fwrite(listing.data(), 1, listing.size(), stdout);
        return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : 1;
    }
    if (optind >= argc) return bad_use("no program given: name it after the options (see dos --help)");

    const std::string program = argv[optind];
    const std::string programs = system_programs_dir();
    const StandIns stand_ins{programs, user_programs};
    // The current drive: as given, else the first mounted whose disk holds
    // the program, else the first mounted.
    table.current_drive = start_drive != 0 ? start_drive : mount_order.front();
    if (start_drive == 0) {
        for (const int number : mount_order) {
            DriveTable trial = table;
            trial.current_drive = number;
            if (find_program(trial, program, "", stand_ins)) {
                table.current_drive = number;
                break;
            }
        }
    }
    std::vector<std::string_view> args(argv + optind + 1, argv + argc);

    // Inside dos, PATH is the DOS path: the search below and every program
    // started from here on read it, and the host's is never taken for one.
    setenv("PATH", dos_path.c_str(), 1);
    if (code_page_437) setenv("ZARN_CODE_PAGE", "437", 1);
    if (!programs.empty()) setenv("COMSPEC", join_host_path(programs, "command").c_str(), 1);

    // A program works in the current directory of its drive; with no
    // directory in any drive it works in an empty directory of dos's own,
    // never in the one dos was started from (see HostDos).
    const PrivateDir private_dir(!has_host_directory(table));
    if (private_dir.failed()) return bad_use("cannot make a working directory: " + private_dir.error());

    PlainConsole console;
    HostDos dos(table, console, query_host_free_space, stand_ins);
    dos.set_program_end([](int status) { std::exit(status); });
    std::optional<FoundProgram> found = dos.find(program);
    if (!found) found = find_builtin(program, stand_ins);
    if (!found) return bad_use("program not found: " + program);
    // As DOS refuses a program it cannot run.
    if (found->kind == ProgramKind::cannot_run) {
        std::fwrite(BAD_COMMAND.data(), 1, BAD_COMMAND.size(), stdout);
        return 1;
    }
    // The installer lists drives C to F as targets: say when it will find
    // none it can write (it still runs, and shows them as it does).
    if (found->kind == ProgramKind::stand_in && found->run_path == stand_in_for(stand_ins, "install") &&
        !any_writable_target(table))
        std::fprintf(stderr, "%s: no drive C: to F: can be written; mount a folder, e.g. --mount C=DIR\n", NAME);
    // Headless, the terminal is not looked at, not even to keep its modes.
    if (!headless) keep_launcher_terminal(STDIN_FILENO);
    int typed_keys = -1;
    if (key_text || headless) {
        typed_keys = make_typed_keys(keys.value);
        if (typed_keys < 0) return bad_use(std::string("cannot make the keyboard buffer: ") + std::strerror(errno));
        set_fd_variable(TYPED_KEYS_VARIABLE, typed_keys);
    }
    // --headless alone says whether the program runs so.
    if (!headless) unsetenv(SCREEN_LOG_VARIABLE);
    ScreenLogFile log;
    if (headless) {
        if (const int error = log.open(screen_log.value_or("")); error != 0)
            return bad_use("cannot open " + screen_log.value_or("standard output") + ": " + std::strerror(error));
        set_fd_variable(SCREEN_LOG_VARIABLE, log.fd());
    }

    if (const int changer = first_changer(table); changer != 0 && !headless)
        console.show_disk(disk_shown(table, changer));
    // The machine's state, shared from here on by every program started.
    MachineCounts counts;
    counts.archive_indexes = static_cast<uint32_t>(index_passes());
    if (!make_machine(table, counts))
        return bad_use(std::string("cannot make the machine's shared state: ") + std::strerror(errno));
    const HostResult<int> run = dos.run_found(*found, program, args);
    if (!run.ok()) return bad_use("cannot start " + found->dos_path + ": " + dos.start_failure(run.error));
    int status = run.value;
    if (const std::optional<MachineCounts> after = machine_counts(); after && after->refused > 0)
        std::fprintf(stderr, "%s: %s programs were started in this run, the most one run may start\n", NAME,
                     grouped_digits(MAX_PROGRAMS_A_RUN).c_str());
    if (headless && typed_keys_ran_out(typed_keys))
        std::fprintf(stderr, "%s: the keys ran out: %s got Ctrl-C at a key wait\n", NAME, program.c_str());
    if (headless) {
        // Whichever program's screens could not be written, the run did
        // not leave what it was to leave.
        const std::optional<MachineCounts> after = machine_counts();
        int lost = after ? static_cast<int>(after->output_error) : 0;
        if (const int put = log.finish(lost == 0); lost == 0) lost = put;
        if (lost != 0) {
            std::fprintf(stderr, "%s: the screens could not be written to %s: %s\n", NAME,
                         screen_log ? screen_log->c_str() : "standard output", std::strerror(lost));
            if (status == 0) status = 1;
        }
    }
    if (!headless) end_launcher_terminal(console.program_ended_by_signal());
    return status;
}
