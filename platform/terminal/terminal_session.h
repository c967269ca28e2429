// Putting the user's terminal back as it was found, on every way out: a
// normal end, Ctrl-C at a key wait, SIGTERM, SIGHUP, and crashes. One
// terminal per process, so the state is process-wide.
#pragma once

namespace zarn::host {

// What restoring writes once the screen was taken: scroll region back to
// the whole terminal (which homes the cursor, so its place is saved and put
// back around it), colours and attributes reset, cursor shown. The cursor
// stays where the program left it, so what comes next follows on from the
// last screen as it would on DOS, and nothing scrolls away.
inline constexpr char SCREEN_RESET_SEQUENCE[] = "\x1b" "7" "\x1b[r" "\x1b" "8" "\x1b[0m\x1b[?25h";

// Saves the modes of terminal `fd` and switches it to raw key input: no
// echo, no line editing, no signals from keys (Ctrl-C arrives as byte 3),
// no flow control, Enter as 13; output processing stays on. False (and
// nothing changed) when `fd` is not a terminal.
bool enter_raw_input(int fd);

// Puts back the modes saved by enter_raw_input.
void leave_raw_input();

// From now on, restoring also writes SCREEN_RESET_SEQUENCE to `out_fd`.
void take_screen(int out_fd);

// The screen is taken and not yet restored.
bool screen_taken();

// A last flush of the screen, run at a normal end before restoring.
void set_exit_flush(void (*flush)());

// Registers the restore for a normal end (atexit) and for the signals that
// end a program (SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGSEGV, SIGBUS, SIGFPE,
// SIGILL, SIGABRT); each signal is then passed on to what handled it before,
// normally its default action. Signals found ignored stay ignored. Once per
// process; later calls do nothing.
void install_restore_handlers();

// Restores what was changed: terminal modes, and the screen if it was taken.
// Safe in a signal handler; a second call does nothing more.
void restore_terminal();

// Ctrl-C at a key wait: restore the terminal, then end as a program
// interrupted by SIGINT does.
[[noreturn]] void end_by_interrupt();

// The key input ended (end of file, or the terminal went away) while a key
// was awaited: restore the terminal, say so in one line on stderr, and end
// with status 1, as no key can ever come.
[[noreturn]] void end_at_input_end();

}  // namespace zarn::host
