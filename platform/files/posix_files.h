// Small file helpers over POSIX descriptors, shared by the platform, the
// programs and the tools: the one place for writing a whole buffer, reading
// a whole file, listing a directory, the running program's directory,
// asking what a path or a descriptor names, and removing temporary files
// when a signal ends the program. Copying a file a drive
// holds is copy_drive_file (platform/dos/drive_files.h).
#pragma once

#include <signal.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "base/result.h"
#include "platform/files/file_identity.h"

namespace zarn::host {

// Writes the whole buffer, going on after partial writes and interrupted
// calls. False when a write failed (errno tells why) or wrote nothing. It
// calls nothing but write(), so signal handlers may use it too.
bool write_all(int fd, const void* data, std::size_t size);

// The whole content of a host file (a tool's input, a keys file); EFBIG,
// having read no more than `most` + 1 bytes, when it holds more than `most`
// (a device or FIFO that never ends is so refused too).
HostResult<std::vector<uint8_t>> read_whole_file(const std::string& path, std::size_t most = SIZE_MAX);

// This process may write a file that is as `st` says, by its permission
// bits, owner and group (as the kernel decides, root aside: root may).
bool may_write(const struct stat& st);

// The directory that holds the running program (symbolic links resolved);
// "" when the host does not say.
std::string running_program_dir();

// The names in `dir` but "." and "..", in no particular order.
HostResult<std::vector<std::string>> list_directory(const std::string& dir);

// The same for the directory open on descriptor `dir` (which stays open
// and is not moved).
HostResult<std::vector<std::string>> list_directory_at(int dir);

// `path` names a directory (following symbolic links).
bool is_directory(const std::string& path);

// The file open on descriptor `fd` is a directory.
bool is_directory(int fd);

// `path` names a regular file (following symbolic links).
bool is_regular_file(const std::string& path);

// Opens the regular file at `path` for reading without ever blocking on a
// FIFO or device that stands there: the descriptor (blocking as usual, close
// on exec), with its permission bits in `mode`; EISDIR for a directory,
// ENOENT for any other node that is not a regular file.
HostResult<int> open_regular_for_reading(const char* path, unsigned* mode);

// The same check on a descriptor just opened with O_NONBLOCK (by any
// means): it is made blocking again when it is a regular file, else closed
// and refused as above.
HostResult<int> keep_if_regular(int fd, unsigned* mode);

// The identity of what descriptor `fd` has open; none known when fstat fails.
FileIdentity identity_of(int fd);

// Both paths name one file that exists (the same device and inode, symbolic
// links followed): a hard link, a symbolic link or another spelling of the
// same name.
bool same_file(const std::string& a, const std::string& b);

// The file open on descriptor `fd` is the one `path` names (the same device
// and inode, symbolic links followed).
bool same_file(int fd, const std::string& path);

// --- Signals: who handles which, and how the handlers chain --------------
//
// Four places in the system install signal handlers, and one sets a signal
// ignored; this is the one account of them all.
//
//   open_standard_streams (base/standard_streams.cpp): SIGXFSZ, ignored
//     first thing in every program's main, for good: a write past a
//     file-size limit then fails with EFBIG and the program's own error path
//     reports it, where the default action would end it mid-write.
//   remove_on_signal (here, posix_files.cpp): SIGINT, SIGTERM, SIGHUP, while
//     a file is written whole (platform/files/whole_file.h: expando, `copy`,
//     the tools) or mkdisks stages a set: removes the temporary files of
//     the work under way. keep_on_signal takes the handlers away again.
//   install_restore_handlers (platform/terminal/terminal_session.cpp):
//     SIGTERM, SIGHUP, SIGINT, SIGQUIT and the crash signals (SIGSEGV,
//     SIGBUS, SIGFPE, SIGILL, SIGABRT), once per process, when a program
//     first changes the terminal (a screen session, raw key input, a saved
//     window title): puts the terminal back as it was found. With them
//     SIGCONT: after a stop, raw input is put back and the screen redrawn;
//     the program goes on, so nothing is chained.
//   PlainConsole::run_program (platform/terminal/plain_console.cpp): while a
//     child program runs, SIGQUIT is ignored and SIGINT, SIGTERM and SIGHUP
//     that another process sends are passed on to the child; the actions
//     from before are put back when it ends.
//   watch_terminal_resizes (platform/terminal/terminal_resize.cpp): SIGWINCH,
//     for the whole process: only wakes the key reader through a pipe.
//
// The chain: each handler that ends the program keeps the action it
// replaced, and when its signal comes it does its work, puts that action
// back and raises the signal again, so the signal goes on down to what was
// there before and at the bottom to the default action, the end with the
// signal. Taken away, a handler puts back what it replaced, so handlers are
// installed and taken away in nesting order: remove_on_signal inside a
// terminal session runs first, removes its files, and hands the signal on to
// the terminal's restore. A signal found ignored when a handler would be
// installed stays ignored and is not chained. SIGINT at a key wait (Ctrl-C
// read as a key) does not go through the chain: end_by_interrupt restores
// the terminal, sets SIGINT to its default and raises it.
//
// A child program (start_child, platform/process) starts with the default
// action for each of these signals (SIGXFSZ included; this system's
// programs ignore it again at their start) and none blocked, whatever its
// parent had.

// While it lives, SIGINT, SIGTERM and SIGHUP wait (blocked); one that came
// meanwhile is delivered when it ends. Hold them around creating a
// temporary file and remove_on_signal, and around renaming it into place
// and keep_on_signal, so that no signal falls between the two.
class SignalsHeld {
public:
    SignalsHeld();
    ~SignalsHeld();
    SignalsHeld(const SignalsHeld&) = delete;
    SignalsHeld& operator=(const SignalsHeld&) = delete;

private:
    sigset_t previous_;
};

// The temporary files and directories of the work under way, removed when
// SIGINT, SIGTERM or SIGHUP arrives: files are unlinked and directories
// removed (empty by then, when the files inside come first) in the order
// given, then the signal does what it did before (ends the program, by
// default). A signal that was ignored stays ignored. The calls nest: the
// paths given are added to those set before and removed ahead of them (a
// file written whole inside a folder being staged goes before the folder),
// and each keep_on_signal forgets the paths of the last call still in
// force. False, and nothing added, when all the paths in force would be
// more than MAX_REMOVED_ON_SIGNAL or one is longer than PATH_MAX.
inline constexpr std::size_t MAX_REMOVED_ON_SIGNAL = 16;
bool remove_on_signal(std::span<const std::string> paths);

// The same for one file named `name` in directory descriptor `dir` (a
// directory drive's temporary, removed by unlinkat on that descriptor, so
// no name swapped since can lead the removal elsewhere). `dir` must stay
// open until keep_on_signal forgets it.
bool remove_on_signal_at(int dir, const std::string& name);

// Forgets the paths of the last remove_on_signal still in force; with none
// left, the signals act as they did before the first.
void keep_on_signal();

// Removes the paths as the signal would: each file unlinked, each directory
// removed when it is empty by then, in the order given. What cannot be
// removed stays, without a word.
void remove_paths(std::span<const std::string> paths);

// The open descriptor whose number the environment variable `name` holds
// (one a parent left open for the programs it starts); -1 when the variable
// is unset, is not a descriptor number, or names none that is open.
int inherited_fd(const char* name);

}  // namespace zarn::host
