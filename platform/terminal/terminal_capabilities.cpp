#include "platform/terminal/terminal_capabilities.h"

#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <string>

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
int tputs(const char* str, int affcnt, int (*putc)(int));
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

// Where tputs_collect puts what tputs hands it; tputs takes a bare function.
std::string* tputs_target = nullptr;

int tputs_collect(int byte) {
    tputs_target->push_back(static_cast<char>(byte));
    return byte;
}

// A string capability as the terminal is to get it: a terminfo string may
// hold padding ("$<2>", vt220's smacs) that is libtinfo's to interpret,
// never bytes for the terminal, so it is put through tputs here, once, and
// the terminal later gets exactly what tputs gave. Null for a capability
// the entry lacks.
std::optional<std::string> output_capability(const char* name) {
    const char* value = string_capability(name);
    if (value == nullptr) return std::nullopt;
    std::string out;
    tputs_target = &out;
    tputs(value, 1, tputs_collect);
    tputs_target = nullptr;
    return out;
}

const char* c_str_or_null(const std::optional<std::string>& value) { return value ? value->c_str() : nullptr; }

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
    if (caps.colors < 0) caps.colors = -1;  // -2: not a number capability
    // acsc is a table of pairs that libtinfo does not send, read as it is.
    const std::optional<std::string> enable = output_capability("enacs");
    const std::optional<std::string> enter = output_capability("smacs");
    const std::optional<std::string> leave = output_capability("rmacs");
    caps.line_drawing =
        line_drawing_set(string_capability("acsc"), c_str_or_null(enable), c_str_or_null(enter), c_str_or_null(leave));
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
