#include "platform/terminal/terminal_capabilities.h"

#include <cstdlib>
#include <string>
#include <unistd.h>

// The few libtinfo functions used here, declared by hand: the library is on
// every system, its headers are not. Its TERMINAL is struct term, declared
// and never defined here: only pointers to it are passed around.
struct term;
extern "C" {
int setupterm(const char* term_name, int fd, int* error);
char* tigetstr(const char* name);
int tigetnum(const char* name);
term* set_curterm(term* terminal);
int del_curterm(term* terminal);
}

namespace zarn::host {
namespace {

// tigetstr gives null for a capability the entry lacks and (char*)-1 for a
// name that is not a string capability.
const char* string_capability(const char* name) {
    const char* value = tigetstr(name);
    if (value == nullptr || value == reinterpret_cast<const char*>(-1)) return nullptr;
    return value;
}

}  // namespace

LineDrawingSet line_drawing_set(const char* pairs, const char* enable, const char* enter, const char* leave) {
    LineDrawingSet set;
    if (pairs == nullptr || enter == nullptr || enter[0] == '\0' || leave == nullptr || leave[0] == '\0') return set;
    if (enable != nullptr) set.enable = enable;
    set.enter = enter;
    set.leave = leave;
    for (const char* p = pairs; p[0] != '\0' && p[1] != '\0'; p += 2) {
        const auto vt100 = static_cast<unsigned char>(p[0]);
        if (vt100 < set.chars.size()) set.chars[vt100] = p[1];
    }
    return set;
}

TerminalCapabilities read_terminal_capabilities(const char* type) {
    TerminalCapabilities caps;
    if (type == nullptr || type[0] == '\0') return caps;
    int error = 0;
    if (setupterm(type, STDOUT_FILENO, &error) != 0) return caps;
    caps.known = true;
    caps.moves_cursor = string_capability("cup") != nullptr;
    caps.colors = tigetnum("colors");
    if (caps.colors < 0) caps.colors = -1;   // -2: not a number capability
    caps.line_drawing =
        line_drawing_set(string_capability("acsc"), string_capability("enacs"), string_capability("smacs"),
                         string_capability("rmacs"));
    // The entry is copied out; libtinfo's own copy is let go.
    if (::term* loaded = set_curterm(nullptr); loaded != nullptr) del_curterm(loaded);
    return caps;
}

const TerminalCapabilities& this_terminal() {
    static TerminalCapabilities caps;
    static std::string read_for;
    static bool read = false;
    const char* type = std::getenv("TERM");
    const std::string now = type != nullptr ? type : "";
    if (!read || now != read_for) {
        caps = read_terminal_capabilities(type);
        read_for = now;
        read = true;
    }
    return caps;
}

}  // namespace zarn::host
