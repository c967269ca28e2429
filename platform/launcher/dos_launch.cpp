#include "platform/launcher/dos_launch.h"

#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/grouped_digits.h"
#include "base/visible_text.h"
#include "platform/dos/disk_archive.h"
#include "platform/dos/drive_paths.h"
#include "platform/dos/host_dos.h"
#include "platform/dos/host_path_walk.h"
#include "platform/dos/machine_state.h"
#include "platform/dos/mount_listing.h"
#include "platform/dos/program_search.h"
#include "platform/files/posix_files.h"
#include "platform/terminal/cp437_unicode.h"
#include "platform/terminal/headless_console.h"
#include "platform/terminal/key_script.h"
#include "platform/terminal/plain_console.h"
#include "platform/terminal/screen_log.h"
#include "platform/terminal/terminal_screen.h"
#include "platform/terminal/terminal_session.h"
#include "platform/terminal/terminal_style.h"
#include "platform/terminal/typed_keys.h"

namespace zarn::host {

namespace {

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

// The drives as the options mount them, in order, with what each set left
// out; the notes on archive members left out said once.
struct Mounted {
    DriveTable table;
    std::vector<int> order;
    LeftOutByDrive left_out;
};

Result<Mounted> mount_all(const DosOptions& o) {
    Mounted m;
    m.table.auto_swap = o.auto_swap;
    for (const MountOption& mount : o.mounts) {
        MountReport report;
        const MountResult mounted = add_mount(m.table, mount.text, mount.as, &report);
        if (!mounted.ok()) return Failure{mounted.error};
        for (const std::string& note : report.notes) std::fprintf(stderr, "%s: %s\n", DOS_NAME, note.c_str());
        const int number = drive_number(mount.text[0]);
        m.order.push_back(number);
        m.left_out[static_cast<size_t>(number - 1)] = std::move(report.left_out);
    }
    if (o.start_drive != 0 && m.table.drive(o.start_drive) == nullptr)
        return Failure{"drive " + drive_name(o.start_drive) + " is not mounted"};
    return m;
}

int list_mounts(Mounted& m, int start_drive) {
    if (start_drive != 0) m.table.current_drive = start_drive;
    const std::string listing = mount_listing(m.table, m.left_out, [](std::string_view name, bool cp437) {
        if (!cp437) return visible_text(name);
        std::string glyphs;
        for (const char c : name) append_cp437_utf8(static_cast<uint8_t>(c), glyphs);
        return visible_text(glyphs);
    });
    std::fwrite(listing.data(), 1, listing.size(), stdout);
    return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : 1;
}

// The keys typed ahead, from --keys or --keys-file; neither the screen log
// nor the key file may be a disk (the log would be written over it, and a
// disk is no key script).
Result<std::vector<int>> typed_ahead(const DosOptions& o, const DriveTable& table) {
    if (o.screen_log) {
        if (const std::string drive = drive_whose_disk_is(table, *o.screen_log); !drive.empty())
            return Failure{"--screen-log " + *o.screen_log + " is drive " + drive + "'s disk: name another file"};
    }
    std::string text = o.keys.value_or("");
    if (o.keys_file) {
        if (const std::string drive = drive_whose_disk_is(table, *o.keys_file); !drive.empty())
            return Failure{"--keys-file " + *o.keys_file + " is drive " + drive + "'s disk, no key script"};
        const HostResult<std::vector<uint8_t>> bytes = read_whole_file(*o.keys_file, MAX_KEY_SCRIPT);
        if (!bytes.ok() && bytes.error == EFBIG)
            return Failure{"--keys-file " + *o.keys_file + " holds more than the 1 MiB a key script may"};
        if (!bytes.ok()) return Failure{"cannot read " + *o.keys_file + ": " + std::strerror(bytes.error)};
        text.assign(bytes.value.begin(), bytes.value.end());
    }
    KeyScript keys = parse_key_script(text);
    if (!keys.ok()) return Failure{std::string(o.keys ? "--keys" : "--keys-file") + ": " + keys.error};
    return std::move(keys.value);
}

// The current drive at start: --drive, else the first mounted whose disk
// holds the program, else the first mounted.
int start_drive_for(const Mounted& m, const DosOptions& o, const StandInPrograms& stand_ins) {
    if (o.start_drive != 0) return o.start_drive;
    for (const int number : m.order) {
        DriveTable trial = m.table;
        trial.current_drive = number;
        if (find_program(trial, o.program.front(), "", stand_ins)) return number;
    }
    return m.order.front();
}

// The environment every program started gets: inside dos, PATH is the DOS
// path (the host's is never taken for one), COMSPEC this system's command.
void set_program_environment(const DosOptions& o, const std::string& programs) {
    setenv("PATH", o.dos_path.c_str(), 1);
    if (o.code_page_437) setenv(CODE_PAGE_VARIABLE, "437", 1);
    if (!programs.empty()) setenv("COMSPEC", join_host_path(programs, "command").c_str(), 1);
}

// What dos says at the end of a run, and the status it ends with.
int end_of_run(const DosOptions& o, int status, int typed_keys, ScreenLogFile& log) {
    if (const std::optional<MachineCounts> after = machine_counts(); after && after->refused > 0)
        std::fprintf(stderr, "%s: %s programs were started in this run, the most one run may start\n", DOS_NAME,
                     grouped_digits(MAX_PROGRAMS_A_RUN).c_str());
    if (!o.headless) return status;
    if (typed_keys_ran_out(typed_keys))
        std::fprintf(stderr, "%s: the keys ran out: %s got Ctrl-C at a key wait\n", DOS_NAME,
                     visible_text(o.program.front()).c_str());
    // Whichever program's screens could not be written, the run did not
    // leave what it was to leave.
    const std::optional<MachineCounts> after = machine_counts();
    int lost = after ? static_cast<int>(after->output_error) : 0;
    if (const int put = log.finish(lost == 0); lost == 0) lost = put;
    if (lost == 0) return status;
    std::fprintf(stderr, "%s: the screens could not be written to %s: %s\n", DOS_NAME,
                 visible_text(o.screen_log.value_or("standard output")).c_str(), std::strerror(lost));
    return status != 0 ? status : 1;
}

}  // namespace

int dos_bad_use(const std::string& message) {
    std::fprintf(stderr, "%s: %s\n", DOS_NAME, visible_text(message).c_str());
    return 2;
}

int launch_dos(const DosOptions& o) {
    Result<Mounted> mounted = mount_all(o);
    if (!mounted.ok()) return dos_bad_use(mounted.error);
    Mounted& m = mounted.value;
    if (o.action == DosAction::list) return list_mounts(m, o.start_drive);
    const Result<std::vector<int>> keys = typed_ahead(o, m.table);
    if (!keys.ok()) return dos_bad_use(keys.error);

    const std::string programs = system_programs_dir();
    const StandInPrograms stand_ins{programs, o.user_programs};
    DriveTable& table = m.table;
    table.current_drive = start_drive_for(m, o, stand_ins);
    set_program_environment(o, programs);
    // A program works in the current directory of its drive; with no
    // directory in any drive it works in an empty directory of dos's own,
    // never in the one dos was started from (see HostDos).
    const PrivateDir private_dir(!has_host_directory(table));
    if (private_dir.failed()) return dos_bad_use("cannot make a working directory: " + private_dir.error());

    PlainConsole console;
    HostDos dos(table, console, query_host_free_space, stand_ins);
    dos.set_program_end([](int status) { std::exit(status); });
    const std::string& program = o.program.front();
    std::optional<FoundProgram> found = dos.find(program);
    if (!found) found = find_builtin(program, stand_ins);
    if (!found) return dos_bad_use("program not found: " + program);
    // As DOS refuses a program it cannot run.
    if (found->kind == ProgramKind::cannot_run) {
        std::fwrite(BAD_COMMAND.data(), 1, BAD_COMMAND.size(), stdout);
        return 1;
    }
    // The installer lists drives C to F as targets: say when it will find
    // none it can write (it still runs, and shows them as it does).
    if (found->kind == ProgramKind::stand_in && found->run_path == stand_in_for(stand_ins, "install") &&
        !any_writable_target(table))
        std::fprintf(stderr, "%s: no drive C: to F: can be written; mount a folder, e.g. --mount C=DIR\n", DOS_NAME);
    // Headless, the terminal is not looked at, not even to keep its modes.
    if (!o.headless) keep_launcher_terminal(STDIN_FILENO);
    int typed_keys = -1;
    if (o.keys || o.keys_file || o.headless) {
        typed_keys = make_typed_keys(keys.value);
        if (typed_keys < 0) return dos_bad_use(std::string("cannot make the keyboard buffer: ") + std::strerror(errno));
        set_fd_variable(TYPED_KEYS_VARIABLE, typed_keys);
    }
    // --headless alone says whether the program runs so.
    ScreenLogFile log;
    if (!o.headless) unsetenv(SCREEN_LOG_VARIABLE);
    if (o.headless) {
        if (const int error = log.open(o.screen_log.value_or("")); error != 0)
            return dos_bad_use("cannot open " + o.screen_log.value_or("standard output") + ": " + std::strerror(error));
        set_fd_variable(SCREEN_LOG_VARIABLE, log.fd());
    }
    if (const int changer = first_changer(table); changer != 0 && !o.headless)
        console.show_disk(disk_shown(table, changer));
    // The machine's state, shared from here on by every program started.
    MachineCounts counts;
    counts.archive_indexes = static_cast<uint32_t>(index_passes());
    if (!make_machine(table, counts))
        return dos_bad_use(std::string("cannot make the machine's shared state: ") + std::strerror(errno));
    const std::vector<std::string_view> args(o.program.begin() + 1, o.program.end());
    const HostResult<int> run = dos.run_found(*found, program, args);
    if (!run.ok()) return dos_bad_use("cannot start " + found->dos_path + ": " + dos.start_failure(run.error));
    const int status = end_of_run(o, run.value, typed_keys, log);
    if (!o.headless) end_launcher_terminal(console.program_ended_by_signal());
    return status;
}

}  // namespace zarn::host
