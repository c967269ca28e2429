// A program started by one of ours ends when its starter ends, however the
// starter ends (killed outright too), instead of going on alone with the
// terminal raw and fighting the shell for keys.
#pragma once

namespace zarn {

// The starter's process ID, which the starter puts in the environment of
// each program it starts.
inline constexpr char PARENT_PID_VARIABLE[] = "ZARN_PARENT_PID";

// In a started program, first thing in main: when PARENT_PID_VARIABLE names
// this process's parent, the kernel is asked (on Linux) to send SIGHUP when
// that parent ends. When it names another process (this one was started
// through a shell, say) nothing is asked. Either way the variable is then
// removed, so that programs this one starts some other way do not take it
// for theirs.
void end_with_parent();

}  // namespace zarn
