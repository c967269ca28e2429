// zarn-setup: the one-command install.
//
//   zarn-setup [DOS-OPTION...] DISKSET DIR
//
// Runs the dos beside it (no shell, no PATH search: execv of the file in
// this program's own directory) as
//
//   dos [DOS-OPTION...] --mount A=DISKSET --disk C=DIR --auto-swap --drive A install
//
// with every comma in DISKSET and DIR written twice, as --mount and --disk
// take a comma in a name. DISKSET is taken by the rules of disk sets; DIR is
// one disk whatever it holds. DIR is made first when missing (mode 0777 less the umask); its
// parent must exist. The DOS-OPTIONs are dos's own, passed on as they were
// written and in order; those that would undo what zarn-setup sets (--drive,
// drive A or C given by --mount or --disk) are refused. The exit status is
// dos's, since dos takes this process's place; bad use, a DIR that cannot be
// made and a missing dos end with a line on stderr and status 2.
#include <getopt.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "base/command_line.h"
#include "base/result.h"
#include "base/standard_streams.h"
#include "platform/files/posix_files.h"
#include "platform/launcher/dos_option_table.h"
#include "system/dos_services.h"

namespace {

using namespace zarn;

constexpr char NAME[] = "zarn-setup";
constexpr char USAGE[] = "zarn-setup [DOS-OPTION...] DISKSET DIR";

// dos's options (platform/launcher/dos_option_table.h), less --list:
// zarn-setup always starts the installer, so getopt takes --list for an
// option it does not know. An option and its argument are passed on
// together; --drive, --mount and --disk are looked at, the others go on as
// they are.
std::vector<option> passed_on_options() {
    std::vector<option> options;
    for (const option& o : host::DOS_LONG_OPTIONS)
        if (o.val != host::DOS_LIST) options.push_back(o);
    return options;
}

void print_help() {
    std::printf(
        "usage: %s\n"
        "Installs Zarn from the install disks DISKSET into the host directory DIR:\n"
        "starts dos with DISKSET as drive A, DIR as drive C, the disks swapping\n"
        "themselves, and the set's installer, as\n"
        "  dos [DOS-OPTION...] --mount A=DISKSET --disk C=DIR --auto-swap \\\n"
        "      --drive A install\n"
        "(with a comma in DISKSET or DIR written twice).\n"
        "DISKSET is a zip, 7z or tar archive of the disks, a folder holding the disk\n"
        "folders or images, or one folder of all the files. DIR is made when missing;\n"
        "its parent must exist. At the installer's screens choose drive C and a\n"
        "directory: ZARN installs the game into DIR/ZARN.\n"
        "DOS-OPTIONs, before DISKSET, are dos's own (dos --help) and go on to it in\n"
        "order: --headless, --keys KEYS, --keys-file FILE, --screen-log FILE,\n"
        "--code-page-437, --path DOSPATH, --program NAME=HOSTPATH, and --mount or\n"
        "--disk for other letters. --drive, and --mount or --disk for A or C, are\n"
        "refused: zarn-setup sets them.\n"
        "  -h, --help  show this help\n"
        "  --version   show the version\n"
        "Examples:\n"
        "  zarn-setup zarn-disks.zip ~/games\n"
        "  zarn-setup --headless --keys 'xcZARN{Enter}yxxx' zarn-disks.zip ~/games\n"
        "(the second with nobody at the keyboard: a key for the opening screen,\n"
        "drive C, the directory ZARN, Y to confirm, a key at each disk prompt).\n"
        "Exit status: the installer's, as dos gives it; 2 for bad use.\n",
        USAGE);
}

int refuse(const std::string& message) {
    std::fprintf(stderr, "%s: %s\n", NAME, message.c_str());
    return 2;
}

// Bad use of the command line: the line, then the hint to --help.
int wrong_use(const std::string& message) {
    std::fprintf(stderr, "%s: %s\n", NAME, message.c_str());
    return suggest_help(NAME);
}

// The drive letter (capital) that a --mount or --disk argument "X=..."
// names, or 0 when it names none (dos then says what is wrong with it).
char letter_of(std::string_view mount) {
    if (mount.size() < 2 || mount[1] != '=' || drive_number(mount[0]) == 0) return 0;
    return drive_letter(drive_number(mount[0]));
}

// "X=DISK" for dos's --mount, with each comma of the name written twice, so
// that it is one disk's name and not a changer's list.
std::string mount_of(char letter, std::string_view disk) {
    std::string mount{letter, '='};
    for (const char c : disk) {
        mount += c;
        if (c == ',') mount += ',';
    }
    return mount;
}

// The directory that holds `path` ("." for a name with no slash).
std::string parent_of(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    path.resize(slash);
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path.empty() ? "/" : path;
}

// DIR as drive C needs: a directory that is there, or made now in a parent
// that is.
Result<void> make_target(const std::string& dir) {
    if (mkdir(dir.c_str(), 0777) == 0) return {};
    const int error = errno;
    if (error == EEXIST) {
        if (host::is_directory(dir)) return {};
        return Failure{dir + " is not a directory"};
    }
    if (error == ENOENT) return Failure{"cannot make " + dir + ": " + parent_of(dir) + " does not exist"};
    return Failure{"cannot make " + dir + ": " + std::strerror(error)};
}

}  // namespace

int main(int argc, char** argv) {
    if (!open_standard_streams()) return 2;
    name_option_messages(argv, NAME);
    std::vector<std::string> passed;  // the DOS-OPTIONs' words, as written
    // "+": the options end at DISKSET.
    const std::vector<option> options = passed_on_options();
    for (int from = optind, option; (option = getopt_long(argc, argv, "+h", options.data(), nullptr)) != -1;
         from = optind) {
        switch (option) {
            case host::DOS_HELP: print_help(); return 0;
            case host::DOS_VERSION: return print_version(NAME);
            case host::DOS_DRIVE: return refuse("--drive: zarn-setup makes drive A current itself");
            case host::DOS_MOUNT:
            case host::DOS_DISK: {
                const char* given = option == host::DOS_MOUNT ? "--mount" : "--disk";
                const char letter = letter_of(optarg);
                if (letter == 'A') return refuse(std::string(given) + " A=: zarn-setup mounts DISKSET on A itself");
                if (letter == 'C') return refuse(std::string(given) + " C=: zarn-setup mounts DIR on C itself");
                break;
            }
            case host::DOS_PATH:
            case host::DOS_PROGRAM:
            case host::DOS_CODE_PAGE_437:
            case host::DOS_KEYS:
            case host::DOS_KEYS_FILE:
            case host::DOS_HEADLESS:
            case host::DOS_SCREEN_LOG:
            case host::DOS_AUTO_SWAP: break;
            default: return suggest_help(NAME);  // getopt_long has said what was wrong
        }
        passed.insert(passed.end(), argv + from, argv + optind);
    }
    const int operands = argc - optind;
    if (operands == 0) return wrong_use("missing DISKSET and DIR");
    if (operands == 1) return wrong_use("missing DIR after DISKSET");
    if (operands > 2)
        return wrong_use("one word too many: '" + std::string(argv[optind + 2]) + "' (options go before DISKSET)");
    const std::string disk_set = argv[optind];
    const std::string dir = argv[optind + 1];
    if (disk_set.empty() || dir.empty()) return wrong_use("DISKSET and DIR must not be empty");

    // Nothing is made before all that dos needs is known to be there.
    struct stat st {};
    if (stat(disk_set.c_str(), &st) != 0) return refuse(disk_set + ": " + std::strerror(errno));
    const std::string here = host::running_program_dir();
    if (here.empty()) return refuse("cannot tell which directory zarn-setup is in, where dos lies");
    const std::string dos = here + "/dos";
    if (access(dos.c_str(), X_OK) != 0)
        return refuse("no dos to run beside zarn-setup: " + dos + ": " + std::strerror(errno));
    if (const Result<void> made = make_target(dir); !made.ok()) return refuse(made.error);

    std::vector<std::string> words = {dos};
    words.insert(words.end(), passed.begin(), passed.end());
    words.insert(words.end(), {"--mount", mount_of('A', disk_set), "--disk", mount_of('C', dir), "--auto-swap",
                               "--drive", "A", "install"});
    std::vector<char*> dos_argv;
    for (std::string& word : words) dos_argv.push_back(word.data());
    dos_argv.push_back(nullptr);
    std::fflush(nullptr);
    execv(dos.c_str(), dos_argv.data());
    return refuse("cannot run " + dos + ": " + std::strerror(errno));
}
