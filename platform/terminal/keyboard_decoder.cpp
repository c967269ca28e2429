#include "platform/terminal/keyboard_decoder.h"

#include "platform/console/console.h"

namespace zarn::host {
namespace {

constexpr uint8_t ESC = 0x1B;
// Ctrl-\ in raw mode: the second disk-swap key, one that desktops leave to
// the terminal (they take Ctrl-F4 for closing a tab or window).
constexpr uint8_t CTRL_BACKSLASH = 0x1C;

DecodedKey key_of(int key, std::size_t length) { return {DecodeStatus::key, key, length}; }
DecodedKey dropped(std::size_t length) { return {DecodeStatus::dropped, 0, length}; }
DecodedKey need_more() { return {DecodeStatus::need_more, 0, 0}; }

// An unfinished sequence: wait for more unless the input went quiet.
DecodedKey unfinished(std::size_t length, bool input_idle) { return input_idle ? dropped(length) : need_more(); }

// Letter finals shared by CSI and SS3 forms ("ESC [ A", "ESC O A", ...).
int scan_of_letter(uint8_t final_byte) {
    switch (final_byte) {
        case 'A': return SCAN_UP;
        case 'B': return SCAN_DOWN;
        case 'C': return SCAN_RIGHT;
        case 'D': return SCAN_LEFT;
        case 'H': return SCAN_HOME;
        case 'F': return SCAN_END;
        case 'P': return SCAN_F1;
        case 'Q': return SCAN_F2;
        case 'R': return SCAN_F3;
        case 'S': return SCAN_F4;
        default: return 0;
    }
}

// The number of "ESC [ n ~" (and rxvt's "ESC [ n ^", "n $", "n @").
int scan_of_number(int number) {
    switch (number) {
        case 1:
        case 7: return SCAN_HOME;
        case 2: return SCAN_INSERT;
        case 3: return SCAN_DELETE;
        case 4:
        case 8: return SCAN_END;
        case 5: return SCAN_PAGE_UP;
        case 6: return SCAN_PAGE_DOWN;
        case 11: return SCAN_F1;
        case 12: return SCAN_F2;
        case 13: return SCAN_F3;
        case 14: return SCAN_F4;
        case 15: return SCAN_F5;
        case 17: return SCAN_F6;
        case 18: return SCAN_F7;
        case 19: return SCAN_F8;
        case 20: return SCAN_F9;
        case 21: return SCAN_F10;
        case 23: return SCAN_F11;
        case 24: return SCAN_F12;
        default: return 0;
    }
}

// The numbers of a parameter string "n;m": the first (default 1) and the
// last (the xterm modifier, 1 + shift 1 + alt 2 + ctrl 4; default 1).
struct Parameters {
    int first = 1;
    int modifier = 1;
    bool valid = true;
};

Parameters parse_parameters(std::span<const uint8_t> text) {
    Parameters p;
    int field = 0;
    int value = -1;
    auto store = [&] {
        if (value >= 0) {
            if (field == 0) p.first = value;
            else p.modifier = value;
        }
    };
    for (uint8_t b : text) {
        if (b >= '0' && b <= '9') {
            value = (value < 0 ? 0 : value) * 10 + (b - '0');
            if (value > 9999) {  // no key has such a number; stop before it overflows
                p.valid = false;
                return p;
            }
        } else if (b == ';') {
            store();
            ++field;
            value = -1;
        } else {
            p.valid = false;  // private markers and the like: not a key
        }
    }
    store();
    return p;
}

bool ctrl_held(int modifier) { return modifier >= 1 && ((modifier - 1) & 4) != 0; }

DecodedKey extended(int scan, bool ctrl, std::size_t length) {
    if (scan == 0) return dropped(length);
    if (scan == SCAN_F4 && ctrl) return key_of(KEY_SWAP_DISK, length);
    return key_of(console_extended_key(scan), length);
}

// "ESC [ [ A" to "ESC [ [ E": F1-F5 on the Linux console.
DecodedKey decode_linux_function_key(std::span<const uint8_t> input, bool input_idle) {
    if (input.size() < 4) return unfinished(input.size(), input_idle);
    const uint8_t b = input[3];
    if (b >= 'A' && b <= 'E') return key_of(console_extended_key(SCAN_F1 + (b - 'A')), 4);
    if (b < 0x20 || b > 0x7E) return dropped(3);
    return dropped(4);
}

// "ESC [" parameters (0x30-0x3F), intermediates (0x20-0x2F) and one final
// byte (0x40-0x7E). rxvt's '$' (Shift) ends a sequence too.
DecodedKey decode_csi(std::span<const uint8_t> input, bool input_idle) {
    if (input.size() > 2 && input[2] == '[') return decode_linux_function_key(input, input_idle);
    std::size_t i = 2;
    for (; i < input.size(); ++i) {
        const uint8_t b = input[i];
        if (b == '$' || (b >= 0x40 && b <= 0x7E)) break;
        if (b < 0x20 || b > 0x3F) return dropped(i);  // broken off: that byte is the next key
    }
    if (i >= input.size()) return unfinished(i, input_idle);

    const uint8_t final_byte = input[i];
    const std::size_t length = i + 1;
    const Parameters p = parse_parameters(input.subspan(2, i - 2));
    if (!p.valid) return dropped(length);
    switch (final_byte) {
        case '~': return extended(scan_of_number(p.first), ctrl_held(p.modifier), length);
        case '^':
        case '@': return extended(scan_of_number(p.first), true, length);
        case '$': return extended(scan_of_number(p.first), false, length);
        case 'Z': return key_of(console_extended_key(SCAN_SHIFT_TAB), length);
        default: return extended(scan_of_letter(final_byte), ctrl_held(p.modifier), length);
    }
}

// "ESC O" then optional modifier digits (old xterm's "ESC O 5 S") and a
// final letter.
DecodedKey decode_ss3(std::span<const uint8_t> input, bool input_idle) {
    std::size_t i = 2;
    for (; i < input.size(); ++i) {
        const uint8_t b = input[i];
        if (b >= 0x40 && b <= 0x7E) break;
        if (!((b >= '0' && b <= '9') || b == ';')) return dropped(i);
    }
    if (i >= input.size()) return unfinished(i, input_idle);

    const std::size_t length = i + 1;
    Parameters p = parse_parameters(input.subspan(2, i - 2));
    if (!p.valid) return dropped(length);
    if (i > 2 && p.modifier == 1) p.modifier = p.first;  // "ESC O 5 S": the one number is the modifier
    return extended(scan_of_letter(input[i]), ctrl_held(p.modifier), length);
}

}  // namespace

DecodedKey decode_key(std::span<const uint8_t> input, bool input_idle) {
    if (input.empty()) return need_more();
    const uint8_t first = input[0];
    if (first == CTRL_BACKSLASH) return key_of(KEY_SWAP_DISK, 1);
    if (first != ESC) return key_of(first == 0x7F ? KEY_BACKSPACE : first, 1);
    if (input.size() == 1) return input_idle ? key_of(KEY_ESC, 1) : need_more();
    switch (input[1]) {
        case '[': return decode_csi(input, input_idle);
        case 'O': return decode_ss3(input, input_idle);
        default: return key_of(KEY_ESC, 1);
    }
}

}  // namespace zarn::host
