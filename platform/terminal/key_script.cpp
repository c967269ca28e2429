#include "platform/terminal/key_script.h"

#include <array>
#include <cstdio>

#include "platform/console/console.h"
#include "platform/terminal/keyboard_decoder.h"

namespace zarn::host {
namespace {

constexpr int extended(int scan) { return EXTENDED_KEY | scan; }

constexpr std::array KEY_NAMES = {
    KeyName{"Enter", 13},
    KeyName{"Esc", 27},
    KeyName{"Backspace", 8},
    KeyName{"Tab", 9},
    KeyName{"F1", extended(SCAN_F1)},
    KeyName{"F2", extended(SCAN_F2)},
    KeyName{"F3", extended(SCAN_F3)},
    KeyName{"F4", extended(SCAN_F4)},
    KeyName{"F5", extended(SCAN_F5)},
    KeyName{"F6", extended(SCAN_F6)},
    KeyName{"F7", extended(SCAN_F7)},
    KeyName{"F8", extended(SCAN_F8)},
    KeyName{"F9", extended(SCAN_F9)},
    KeyName{"F10", extended(SCAN_F10)},
    KeyName{"F11", extended(SCAN_F11)},
    KeyName{"F12", extended(SCAN_F12)},
    KeyName{"Up", extended(SCAN_UP)},
    KeyName{"Down", extended(SCAN_DOWN)},
    KeyName{"Left", extended(SCAN_LEFT)},
    KeyName{"Right", extended(SCAN_RIGHT)},
    KeyName{"Home", extended(SCAN_HOME)},
    KeyName{"End", extended(SCAN_END)},
    KeyName{"PgUp", extended(SCAN_PAGE_UP)},
    KeyName{"PgDn", extended(SCAN_PAGE_DOWN)},
    KeyName{"Ins", extended(SCAN_INSERT)},
    KeyName{"Del", extended(SCAN_DELETE)},
    KeyName{"Ctrl-C", KEY_CTRL_C},
    KeyName{"Swap", KEY_SWAP_DISK},
};

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool same_name(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

KeyScript refused(std::string what, size_t at) {
    KeyScript script;
    script.error = std::move(what) + " at character " + std::to_string(at + 1);
    return script;
}

}  // namespace

std::span<const KeyName> key_names() { return KEY_NAMES; }

KeyScript parse_key_script(std::string_view text) {
    KeyScript script;
    for (size_t i = 0; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == '\n') continue;
        if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
        if (c == '{' && i + 1 < text.size() && text[i + 1] == '{') {
            script.keys.push_back('{');
            ++i;
            continue;
        }
        if (c == '{') {
            const size_t close = text.find('}', i + 1);
            if (close == std::string_view::npos) return refused("'{' with no '}' (a brace is written {{)", i);
            const std::string_view name = text.substr(i + 1, close - i - 1);
            const KeyName* found = nullptr;
            for (const KeyName& known : KEY_NAMES) {
                if (same_name(known.name, name)) found = &known;
            }
            if (found == nullptr) return refused("unknown key {" + std::string(name) + "}", i);
            script.keys.push_back(found->key);
            i = close;
            continue;
        }
        if (c < 0x20 || c > 0x7E) {
            char code[8];
            std::snprintf(code, sizeof code, "0x%02X", c);
            return refused(std::string("byte ") + code + " is not a printable character (name keys in braces)", i);
        }
        script.keys.push_back(c);
    }
    script.ok = true;
    return script;
}

}  // namespace zarn::host
