// The terminal session of a program that owns the screen (the installer):
// from its start to its end the terminal is the program's, with raw key
// input and the screen's scroll region and colours; it is put back as it was
// found on every way out: the session's end, a normal end of the process,
// Ctrl-C at a key wait, SIGTERM, SIGHUP, and crashes. Raw key input alone,
// for a key wait without a screen, is restored the same way. One terminal
// per process, so the state is process-wide.
#pragma once

#include <string>

namespace zarn::host {

// What restoring writes at the end of a session: scroll region back to the
// whole terminal (which homes the cursor, so its place is saved and put back
// around it), colours and attributes reset, cursor shown. The cursor stays
// where the program left it, so what comes next follows on from the last
// screen as it would on DOS, and nothing scrolls away. On a terminal taller
// than 25 rows, row 26 (the disk changer's line) is blanked first.
inline constexpr char SCREEN_RESET_SEQUENCE[] =
    "\x1b"
    "7"
    "\x1b[r"
    "\x1b"
    "8"
    "\x1b[0m\x1b[?25h";

// Row 26 blanked, the cursor's place and attributes kept around it; written
// before SCREEN_RESET_SEQUENCE on a terminal taller than 25 rows, where that
// row shows the disk changer's line while the program runs and means nothing
// once it has ended. The screen's set-up cleared the whole terminal, so
// nothing else is there.
inline constexpr char LINE_BELOW_CLEAR_SEQUENCE[] =
    "\x1b"
    "7"
    "\x1b[26;1H\x1b[0m\x1b[2K"
    "\x1b"
    "8";

// The window title on the terminal's title stack: saved, and put back.
inline constexpr char TITLE_SAVE_SEQUENCE[] = "\x1b[22;0t";
inline constexpr char TITLE_RESTORE_SEQUENCE[] = "\x1b[23;0t";

// Set (to "1") in the environment by a program that saved the title and
// puts it back at its end, when the programs it runs see the same terminal:
// they leave the title stack alone, so that even one killed outright leaves
// no title of its own behind.
inline constexpr char TITLE_SAVED_VARIABLE[] = "ZARN_TITLE_SAVED";

enum class SessionStart {
    started,
    not_a_terminal,    // the output is not a terminal
    unknown_terminal,  // TERM is unset or names a type terminfo does not know
    no_cursor_motion,  // the terminal type cannot move the cursor (TERM=dumb)
    size_unknown,      // the terminal reports no size (0x0) and LINES and COLUMNS give none
    too_small,         // a terminal of fewer than 80 columns or 25 rows, even after asking it to resize
};

// Starts the session when `out_fd` is a terminal that can move the cursor
// (terminfo's "cup" for TERM) of at least 80x25 (its size as
// screen_terminal_size gives it: a side reported as 0 from LINES or
// COLUMNS; one still 0 is a size it cannot tell). A smaller one is first
// asked to resize itself to at least 80x25 (CSI 8 ; rows ; columns t), and
// the session starts when its size comes within RESIZE_WAIT_MS. Once
// started: the restore is registered for every way out, `in_fd` is switched
// to raw key input when it is a terminal (see enter_raw_input), the window
// title is saved (TITLE_SAVE_SEQUENCE, unless TITLE_SAVED_VARIABLE is set),
// resizes are watched (watch_terminal_resizes), and from now on restoring
// also writes SCREEN_RESET_SEQUENCE to `out_fd`. Otherwise it says why not
// and changes nothing; only the resize request is written.
// `last_flush` (may be null) brings the screen up to date; it runs before
// the restore at the session's end and at a normal end of the process, so
// what the program last drew stays on the terminal. It must stay callable
// until then. A start while a session is on does nothing more.
SessionStart start_terminal_session(int in_fd, int out_fd, void (*last_flush)());

// How long a terminal asked to resize is given to do it.
inline constexpr int RESIZE_WAIT_MS = 300;

// What a program says (after its name and ": ") when its session cannot
// start, in one line that fits in 79 columns after "install: " (TERM's
// value aside): "standard output is not a terminal", "TERM=dumb cannot move
// the cursor; ...", "needs 80x25 or more, the terminal is 80x24: ...",
// "cannot tell the terminal's size (it says 0x0): ...".
// `term` is TERM's value (null when unset), `columns` x `rows` the size found.
std::string session_refusal(SessionStart why, const char* term, int columns, int rows);

// start_terminal_session on standard input and output; when it does not
// start, it says why in one line on stderr, after the program's name, and
// gives false.
bool start_terminal_session_or_explain(void (*last_flush)());

// Ends the session: the last flush, then the restore. Nothing when no
// session is on.
void end_terminal_session();

// Saves the modes of terminal `fd` and switches it to raw key input: no
// echo, no line editing, no signals from keys (Ctrl-C arrives as byte 3),
// no flow control, Enter as 13; output processing stays on. The restore of
// the modes is registered for every way out, and raw input is put back
// when the process is continued after a stop (SIGCONT), which also has the
// whole screen drawn again (note_terminal_redraw). False (and nothing
// changed) when `fd` is not a terminal.
bool enter_raw_input(int fd);

// Puts back the modes saved by enter_raw_input; nothing from a background
// process group, which would be stopped by it (SIGTTOU).
void leave_raw_input();

// Restores what was changed: terminal modes, the window title when it was
// saved, and the screen while a session is on (which ends it, without a
// last flush). Safe in a signal handler; a second call does nothing more.
void restore_terminal();

// Saves the window title of terminal `fd` (TITLE_SAVE_SEQUENCE), once per
// process, to be put back by restore_terminal and at a normal end of the
// process; sets TITLE_SAVED_VARIABLE for the programs started from now on.
// Nothing when `fd` is not a terminal or the variable is set already.
void save_window_title(int fd);

// For a launcher (dos) whose program may be killed before it can put the
// terminal back. At its start: keeps the modes of `fd` when it is a
// terminal.
void keep_launcher_terminal(int fd);
// At its end: when a signal ended its program, puts the kept modes back (not
// from a background process group of the terminal, as leave_raw_input) and
// writes SCREEN_RESET_SEQUENCE (with the terminal's way out of its
// line-drawing set) to standard output when it is a terminal; in any case
// the window title saved by save_window_title is put back.
void end_launcher_terminal(bool program_killed);

// The two ways the platform itself ends the program, as DOS does when its
// keyboard has nothing more to give. Both are for a key wait, where nothing
// the program drew is left unflushed; both flush stdio and restore the
// terminal first.
//
// Ctrl-C at a key wait: ends the program as one interrupted by SIGINT, by
// raising SIGINT with its default action, so the parent sees the signal.
// What set_interrupt_cleanup gave runs first.
[[noreturn]] void end_by_interrupt();

// What a program does before Ctrl-C at a key wait ends it (the installer
// removes the temporary files of its script); nothing by default.
using InterruptCleanup = void (*)();
void set_interrupt_cleanup(InterruptCleanup cleanup);
//
// The key input ended (end of file, or the terminal went away): no key can
// ever come, so it says so in one line on stderr and ends the process with
// status 1 at once (_exit: this is the end of the program, not a return
// through it; the restore the exit handlers would do is already done).
[[noreturn]] void end_at_input_end();

}  // namespace zarn::host
