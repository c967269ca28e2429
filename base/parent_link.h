// A program started by one of ours ends when its starter ends, however the
// starter ends (killed outright too), instead of going on alone with the
// terminal raw and fighting the shell for keys.
#pragma once

namespace zarn {

// The starter's process ID, which the starter puts in the environment of
// each program it starts.
inline constexpr char PARENT_PID_VARIABLE[] = "ZARN_PARENT_PID";

// In a started program, first thing in main: when PARENT_PID_VARIABLE names
// this process's parent, the kernel is asked to send SIGHUP when that parent
// ends (SIGHUP is raised at once when it has ended already); then the
// variable is removed, so that programs started some other way (through a
// shell, say) do not take it for theirs. Nothing without the variable.
void end_with_parent();

}  // namespace zarn
