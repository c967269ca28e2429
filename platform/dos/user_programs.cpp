/*
 * Carries the user's name-to-program list through one environment string and checks each pair on
 * the way in. parse_user_program vets a typed option against the file system, encode_user_programs
 * joins the pairs, and decode_user_programs peels entries off the front of the text until none is
 * left. Names pass the same check in both directions.
 */
#include "platform/dos/user_programs.h"

#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "platform/files/posix_files.h"

namespace zarn::host {

namespace {

constexpr std::string_view NOT_IN_NAMES = " .\"/\\[]:|<>+=;,*?";

// One entry is NAME, "=", the length of HOSTPATH in decimal, ":", HOSTPATH.
bool read_entry(std::string_view& text, UserProgram& out) {
    // The first "=" ends the name, which is unambiguous because a valid name cannot contain one.
    const size_t equals = text.find('=');
    if (equals == std::string_view::npos || !valid_program_name(text.substr(0, equals))) return false;
    out.name.assign(text.substr(0, equals));
    text.remove_prefix(equals + 1);
    size_t length = 0;
    size_t digits = 0;
    while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9') {
        length = length * 10 + static_cast<size_t>(text[digits] - '0');
        // Checked after each digit, so length never exceeds the text's size before the next
        // multiplication and cannot overflow, however many digits follow.
        if (length > text.size()) return false;
        ++digits;
    }
    // A leading zero is refused, so each length has one spelling. In "X=8:/bin/foo" the 8 covers
    // exactly "/bin/foo", and the next entry starts right behind it without a separator; a path
    // may therefore hold "=" or ":".
    if (digits == 0 || (text[0] == '0' && digits > 1) || digits >= text.size() || text[digits] != ':') return false;
    text.remove_prefix(digits + 1);
    if (length > text.size()) return false;
    out.host_path.assign(text.substr(0, length));
    text.remove_prefix(length);
    return !out.host_path.empty() && out.host_path[0] == '/' && out.host_path.find('\0') == std::string::npos;
}

}  // namespace

bool valid_program_name(std::string_view name) {
    if (name.empty()) return false;
    for (const char c : name)
        if (c <= ' ' || c > '~' || NOT_IN_NAMES.find(c) != std::string_view::npos) return false;
    return true;
}

Result<UserProgram> parse_user_program(std::string_view option) {
    const size_t equals = option.find('=');
    if (equals == std::string_view::npos) return Failure{"give NAME=HOSTPATH"};
    const std::string_view name = option.substr(0, equals);
    const std::string path(option.substr(equals + 1));
    if (!valid_program_name(name))
        return Failure{"'" + std::string(name) + "' is no DOS program name (give it without extension)"};
    if (path.empty()) return Failure{std::string(name) + ": no host program given"};
    char resolved[PATH_MAX];
    if (realpath(path.c_str(), resolved) == nullptr) return Failure{path + ": " + std::strerror(errno)};
    if (!is_regular_file(resolved) || access(resolved, X_OK) != 0) return Failure{path + ": not an executable file"};
    return UserProgram{std::string(name), resolved};
}

std::string encode_user_programs(const std::vector<UserProgram>& programs) {
    std::string out;
    for (const UserProgram& program : programs)
        out += program.name + "=" + std::to_string(program.host_path.size()) + ":" + program.host_path;
    return out;
}

std::optional<std::vector<UserProgram>> decode_user_programs(std::string_view text) {
    std::vector<UserProgram> programs;
    while (!text.empty()) {
        UserProgram program;
        // One damaged entry discards the whole list, including entries already read. Empty text is
        // a valid, empty list.
        if (!read_entry(text, program)) return std::nullopt;
        programs.push_back(std::move(program));
    }
    return programs;
}

std::vector<UserProgram> user_programs_from_environment() {
    const char* value = std::getenv(USER_PROGRAMS_VARIABLE);
    if (value == nullptr) return {};
    return decode_user_programs(value).value_or(std::vector<UserProgram>{});
}

}  // namespace zarn::host
