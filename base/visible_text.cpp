/*
 * Walks the text front to back, one UTF-8 sequence a turn: a strict decoder gives its length and
 * code point, by which the bytes are copied unchanged or replaced by an escape. Each turn removes
 * at least one byte, so the loop ends on any input. Empty text gives an empty string.
 */
#include "base/visible_text.h"

#include <cstdint>

namespace zarn {

namespace {

constexpr char HEX[] = "0123456789abcdef";

// Leading zeros stay: 0x85 with 4 digits starts at shift 12 and gives "0085".
void append_escape(std::string& out, std::string_view lead, uint32_t value, int digits) {
    out += lead;
    for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4) out += HEX[(value >> shift) & 0xF];
}

// The length of the valid UTF-8 sequence at the start of `text` and the
// code point it encodes; 0 when the first byte starts none.
size_t utf8_sequence(std::string_view text, uint32_t& code_point) {
    const auto byte = [&](size_t i) { return static_cast<uint8_t>(text[i]); };
    // Needs a non-empty `text`; the caller's loop condition sees to it.
    const uint8_t lead = byte(0);
    size_t length = 0;
    uint32_t least = 0;  // the smallest code point of that length: less is an overlong form
    if (lead < 0x80) {
        code_point = lead;
        return 1;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        code_point = lead & 0x1Fu;
        least = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        code_point = lead & 0x0Fu;
        least = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        code_point = lead & 0x07u;
        least = 0x10000;
    } else {
        return 0;
    }
    if (text.size() < length) return 0;
    for (size_t i = 1; i < length; ++i) {
        // E2 82 AC builds up as 0x2, 0x82, 0x20AC.
        if ((byte(i) & 0xC0) != 0x80) return 0;
        code_point = (code_point << 6) | (byte(i) & 0x3Fu);
    }
    // E0 80 AF decodes to 0x2F, below 0x800, and is refused here.
    if (code_point < least || code_point > 0x10FFFF || (code_point >= 0xD800 && code_point <= 0xDFFF)) return 0;
    return length;
}

}  // namespace

std::string visible_text(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    while (!text.empty()) {
        uint32_t code_point = 0;
        const size_t length = utf8_sequence(text, code_point);
        if (length == 0) {
            append_escape(out, "\\x", static_cast<uint8_t>(text[0]), 2);
            // Dropping only one byte lets decoding resume at the next: E2 41 becomes "\xe2A",
            // keeping the A.
            text.remove_prefix(1);
            continue;
        }
        if (code_point == '\t') {
            out += "\\t";
        } else if (code_point == '\n') {
            out += "\\n";
        } else if (code_point == '\r') {
            out += "\\r";
        } else if (code_point < 0x20 || code_point == 0x7F) {
            append_escape(out, "\\x", code_point, 2);
        } else if (code_point >= 0x80 && code_point <= 0x9F) {
            append_escape(out, "\\u", code_point, 4);
        } else {
            out += text.substr(0, length);
        }
        text.remove_prefix(length);
    }
    return out;
}

}  // namespace zarn
