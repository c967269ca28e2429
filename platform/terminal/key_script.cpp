/*
 * Turns a script's text into key codes in one pass from left to right, stopping at the first thing
 * it cannot read. parse_key_script passes over line breaks, then tries the doubled brace, then a
 * name in braces looked up in KEY_NAMES, and takes what remains as a character standing for
 * itself. Every refusal is worded by refused, and the keys read before it are not returned.
 */
#include "platform/terminal/key_script.h"

#include <array>
#include <cstdio>

#include "platform/console/console.h"
#include "platform/terminal/keyboard_decoder.h"

namespace zarn::host {
namespace {

// No two names may differ in case alone, since the lookup ignores case.
constexpr std::array KEY_NAMES = {
    KeyName{"Enter", 13},
    KeyName{"Esc", 27},
    KeyName{"Backspace", 8},
    KeyName{"Tab", 9},
    KeyName{"F1", console_extended_key(SCAN_F1)},
    KeyName{"F2", console_extended_key(SCAN_F2)},
    KeyName{"F3", console_extended_key(SCAN_F3)},
    KeyName{"F4", console_extended_key(SCAN_F4)},
    KeyName{"F5", console_extended_key(SCAN_F5)},
    KeyName{"F6", console_extended_key(SCAN_F6)},
    KeyName{"F7", console_extended_key(SCAN_F7)},
    KeyName{"F8", console_extended_key(SCAN_F8)},
    KeyName{"F9", console_extended_key(SCAN_F9)},
    KeyName{"F10", console_extended_key(SCAN_F10)},
    KeyName{"F11", console_extended_key(SCAN_F11)},
    KeyName{"F12", console_extended_key(SCAN_F12)},
    KeyName{"Up", console_extended_key(SCAN_UP)},
    KeyName{"Down", console_extended_key(SCAN_DOWN)},
    KeyName{"Left", console_extended_key(SCAN_LEFT)},
    KeyName{"Right", console_extended_key(SCAN_RIGHT)},
    KeyName{"Home", console_extended_key(SCAN_HOME)},
    KeyName{"End", console_extended_key(SCAN_END)},
    KeyName{"PgUp", console_extended_key(SCAN_PAGE_UP)},
    KeyName{"PgDn", console_extended_key(SCAN_PAGE_DOWN)},
    KeyName{"Ins", console_extended_key(SCAN_INSERT)},
    KeyName{"Del", console_extended_key(SCAN_DELETE)},
    KeyName{"Ctrl-C", KEY_CTRL_C},
    KeyName{"Swap", KEY_SWAP_DISK},
    KeyName{"Ctrl-F4", KEY_SWAP_DISK},
};

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool same_name(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

KeyScript refused(std::string what, size_t at, std::string_view then = "") {
    // `at` counts bytes from 0 and the message from 1: in "a{Foo}" the brace is at 1 and is
    // reported as character 2. Line breaks left out of the keys still count.
    return Failure{std::move(what) + " at character " + std::to_string(at + 1) + std::string(then)};
}

bool printable(unsigned char c) { return c >= 0x20 && c <= 0x7E; }

// A byte that no script holds, at `at`, named by its code, so that the
// line shows no control character.
KeyScript unprintable(unsigned char c, size_t at, std::string_view where) {
    char code[8];
    std::snprintf(code, sizeof code, "0x%02X", c);
    return refused(std::string("unprintable byte ") + code + std::string(where), at);
}

}  // namespace

std::span<const KeyName> key_names() { return KEY_NAMES; }

KeyScript parse_key_script(std::string_view text) {
    KeyScript script;
    for (size_t i = 0; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == '\n') continue;
        // Only the CR of a CR LF is passed over; a lone CR falls through and is refused as 0x0D.
        if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
        // Tested before the named keys, or "{{" would start a name. "{{F1}" gives the four keys
        // '{', 'F', '1' and '}', since a '}' outside a name stands for itself.
        if (c == '{' && i + 1 < text.size() && text[i + 1] == '{') {
            script.value.push_back('{');
            ++i;
            continue;
        }
        if (c == '{') {
            const size_t close = text.find('}', i + 1);
            if (close == std::string_view::npos) return refused("'{' with no '}' (a brace is written {{)", i);
            // For "x{F9}", i is 1 and close is 4, so the name is the 2 characters from 2.
            const std::string_view name = text.substr(i + 1, close - i - 1);
            // Checked before the lookup because the unknown-key message quotes the name. A line
            // break inside braces is refused here too.
            for (size_t at = 0; at < name.size(); ++at) {
                const unsigned char n = static_cast<unsigned char>(name[at]);
                if (!printable(n)) return unprintable(n, i + 1 + at, " in a key's name");
            }
            const KeyName* found = nullptr;
            for (const KeyName& known : KEY_NAMES) {
                if (same_name(known.name, name)) found = &known;
            }
            // The names would take more than the line: dos --help has them.
            if (found == nullptr)
                return refused("unknown key {" + std::string(name) + "}", i, "; dos --help lists the names");
            script.value.push_back(found->key);
            // The loop's own step then moves past the '}'.
            i = close;
            continue;
        }
        if (!printable(c)) return unprintable(c, i, " (name keys in braces)");
        script.value.push_back(c);
    }
    return script;
}

}  // namespace zarn::host
