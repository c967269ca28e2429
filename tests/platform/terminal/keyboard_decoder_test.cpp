#include "platform/terminal/keyboard_decoder.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "platform/console/console.h"

namespace zarn::test {
namespace {

using namespace zarn::host;

constexpr int ext(int scan) { return console_extended_key(scan); }

// Every key in `bytes`, decoded as a reader does when all of them arrived
// at once and the input then went quiet.
std::vector<int> decode_all(const std::string& bytes) {
    std::vector<int> keys;
    std::vector<uint8_t> input(bytes.begin(), bytes.end());
    std::size_t at = 0;
    bool idle = false;
    while (at < input.size()) {
        const DecodedKey d = decode_key(std::span(input).subspan(at), idle);
        if (d.status == DecodeStatus::need_more) {
            EXPECT_FALSE(idle) << "an idle decode must always settle";
            if (idle) break;
            idle = true;
            continue;
        }
        EXPECT_GT(d.length, 0u);
        if (d.status == DecodeStatus::key) keys.push_back(d.key);
        at += d.length;
        idle = false;
    }
    return keys;
}

struct Case {
    const char* name;
    std::string bytes;
    std::vector<int> keys;
};

// Cases print as their names (test discovery shows the printed parameter).
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class KeyDecoding : public ::testing::TestWithParam<Case> {};

TEST_P(KeyDecoding, GivesTheKeys) {
    const Case& c = GetParam();
    EXPECT_EQ(decode_all(c.bytes), c.keys) << c.name;
}

const Case CASES[] = {
    // Plain bytes.
    {"letter", "a", {'a'}},
    {"enter", "\r", {KEY_ENTER}},
    {"line feed stays", "\n", {10}},
    {"DEL is backspace", "\x7f", {KEY_BACKSPACE}},
    {"backspace stays", "\b", {KEY_BACKSPACE}},
    {"ctrl-c", "\x03", {KEY_CTRL_C}},
    {"high byte", "\xe9", {0xE9}},
    // Arrows, CSI and SS3 forms.
    {"up csi", "\x1b[A", {ext(SCAN_UP)}},
    {"down csi", "\x1b[B", {ext(SCAN_DOWN)}},
    {"right csi", "\x1b[C", {ext(SCAN_RIGHT)}},
    {"left csi", "\x1b[D", {ext(SCAN_LEFT)}},
    {"up ss3", "\x1bOA", {ext(0x48)}},
    {"down ss3", "\x1bOB", {ext(0x50)}},
    {"right ss3", "\x1bOC", {ext(0x4D)}},
    {"left ss3", "\x1bOD", {ext(0x4B)}},
    // Home, End and the editing block.
    {"home csi H", "\x1b[H", {ext(0x47)}},
    {"home ss3 H", "\x1bOH", {ext(0x47)}},
    {"home 1~", "\x1b[1~", {ext(0x47)}},
    {"home 7~ rxvt", "\x1b[7~", {ext(0x47)}},
    {"end csi F", "\x1b[F", {ext(0x4F)}},
    {"end ss3 F", "\x1bOF", {ext(0x4F)}},
    {"end 4~", "\x1b[4~", {ext(0x4F)}},
    {"end 8~ rxvt", "\x1b[8~", {ext(0x4F)}},
    {"insert", "\x1b[2~", {ext(0x52)}},
    {"delete", "\x1b[3~", {ext(0x53)}},
    {"page up", "\x1b[5~", {ext(0x49)}},
    {"page down", "\x1b[6~", {ext(0x51)}},
    // Function keys in the forms xterm, tmux, rxvt and the Linux console send.
    {"F1 ss3", "\x1bOP", {ext(0x3B)}},
    {"F2 ss3", "\x1bOQ", {ext(0x3C)}},
    {"F3 ss3", "\x1bOR", {ext(0x3D)}},
    {"F4 ss3", "\x1bOS", {ext(0x3E)}},
    {"F1 11~", "\x1b[11~", {ext(0x3B)}},
    {"F4 14~", "\x1b[14~", {ext(0x3E)}},
    {"F5", "\x1b[15~", {ext(0x3F)}},
    {"F6", "\x1b[17~", {ext(0x40)}},
    {"F7", "\x1b[18~", {ext(0x41)}},
    {"F8", "\x1b[19~", {ext(0x42)}},
    {"F9", "\x1b[20~", {ext(0x43)}},
    {"F10", "\x1b[21~", {ext(0x44)}},
    {"F11", "\x1b[23~", {ext(0x85)}},
    {"F12", "\x1b[24~", {ext(0x86)}},
    {"F1 linux console", "\x1b[[A", {ext(0x3B)}},
    {"F5 linux console", "\x1b[[E", {ext(0x3F)}},
    // Modified keys are the plain key, except Ctrl-F4.
    {"shift up", "\x1b[1;2A", {ext(0x48)}},
    {"ctrl right", "\x1b[1;5C", {ext(0x4D)}},
    {"alt delete", "\x1b[3;3~", {ext(0x53)}},
    {"ctrl F5", "\x1b[15;5~", {ext(0x3F)}},
    {"shift F4", "\x1b[1;2S", {ext(0x3E)}},
    {"alt F4", "\x1b[1;3S", {ext(0x3E)}},
    {"shift F4 rxvt", "\x1b[14$", {ext(0x3E)}},
    {"ctrl F4 xterm", "\x1b[1;5S", {KEY_SWAP_DISK}},
    {"ctrl shift F4", "\x1b[1;6S", {KEY_SWAP_DISK}},
    {"ctrl F4 vt220 form", "\x1b[14;5~", {KEY_SWAP_DISK}},
    {"ctrl F4 old xterm ss3", "\x1bO5S", {KEY_SWAP_DISK}},
    {"ctrl F4 ss3 with 1;5", "\x1bO1;5S", {KEY_SWAP_DISK}},
    {"ctrl backslash", "\x1c", {KEY_SWAP_DISK}},
    {"ctrl backslash between letters",
     "a\x1c\x1c"
     "b",
     {'a', KEY_SWAP_DISK, KEY_SWAP_DISK, 'b'}},
    {"ctrl backslash after a lone ESC", "\x1b\x1c", {KEY_ESC, KEY_SWAP_DISK}},
    {"ctrl ] and ctrl ^ stay themselves", "\x1d\x1e", {0x1D, 0x1E}},
    {"ctrl F4 rxvt", "\x1b[14^", {KEY_SWAP_DISK}},
    {"ctrl F3 is F3", "\x1b[1;5R", {ext(0x3D)}},
    {"shift tab", "\x1b[Z", {ext(0x0F)}},
    // Unknown sequences are dropped whole, and what follows is kept.
    {"unknown number", "\x1b[99~x", {'x'}},
    {"keypad begin", "\x1b[Ex", {'x'}},
    {"keypad begin ss3", "\x1bOEx", {'x'}},
    {"keypad star ss3", "\x1bOjx", {'x'}},
    {"mouse report", "\x1b[<0;10;5Mx", {'x'}},
    {"device attributes", "\x1b[?1;2cx", {'x'}},
    {"paste start", "\x1b[200~x", {'x'}},
    {"linux console unknown", "\x1b[[Zx", {'x'}},
    {"overlong number", "\x1b[" + std::string(40, '1') + "~x", {'x'}},
    // Cut off: the bytes so far go, the byte that broke in is the next key.
    {"broken by ctrl-c", "\x1b[1\x03", {KEY_CTRL_C}},
    {"broken ss3", "\x1bO1\ry", {KEY_ENTER, 'y'}},
    // Left unfinished when the input went quiet: dropped.
    {"unfinished csi", "\x1b[1;5", {}},
    {"unfinished ss3", "\x1bO", {}},
    // ESC.
    {"lone escape", "\x1b", {KEY_ESC}},
    {"escape escape", "\x1b\x1b", {KEY_ESC, KEY_ESC}},
    {"escape then arrow", "\x1b\x1b[A", {KEY_ESC, ext(0x48)}},
    {"escape then letter (alt)", "\x1bx", {KEY_ESC, 'x'}},
    // Typed ahead: several keys in one read.
    {"typed ahead",
     "ab\x1b[Ac\x1bOS\x1b[1;5S\x7f\r",
     {'a', 'b', ext(0x48), 'c', ext(0x3E), KEY_SWAP_DISK, KEY_BACKSPACE, KEY_ENTER}},
};

std::string case_name(const ::testing::TestParamInfo<Case>& info) {
    std::string name;
    for (const char* p = info.param.name; *p != '\0'; ++p) {
        const char c = *p;
        const bool alnum = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        name += alnum ? c : '_';
    }
    return name;
}

INSTANTIATE_TEST_SUITE_P(Table, KeyDecoding, ::testing::ValuesIn(CASES), case_name);

// What may still become a sequence waits for more bytes, unless the input
// has gone quiet; a plain key never waits.
TEST(KeyDecodingWait, WaitsOnlyForWhatMayStillGrow) {
    struct Partial {
        std::string bytes;
        DecodeStatus busy;  // input still coming
        DecodeStatus idle;  // input gone quiet
        int idle_key;
    };
    const Partial partials[] = {
        {"\x1b", DecodeStatus::need_more, DecodeStatus::key, KEY_ESC},
        {"\x1b[", DecodeStatus::need_more, DecodeStatus::dropped, 0},
        {"\x1b[1;5", DecodeStatus::need_more, DecodeStatus::dropped, 0},
        {"\x1bO", DecodeStatus::need_more, DecodeStatus::dropped, 0},
        {"\x1b[[", DecodeStatus::need_more, DecodeStatus::dropped, 0},
        {"a", DecodeStatus::key, DecodeStatus::key, 'a'},
    };
    for (const Partial& p : partials) {
        const std::vector<uint8_t> input(p.bytes.begin(), p.bytes.end());
        EXPECT_EQ(decode_key(input, false).status, p.busy) << p.bytes.size() << " bytes";
        const DecodedKey settled = decode_key(input, true);
        EXPECT_EQ(settled.status, p.idle) << p.bytes.size() << " bytes";
        EXPECT_EQ(settled.length, p.idle == DecodeStatus::key ? 1u : input.size());
        if (p.idle == DecodeStatus::key) {
            EXPECT_EQ(settled.key, p.idle_key);
        }
    }
    EXPECT_EQ(decode_key({}, true).status, DecodeStatus::need_more);
}

}  // namespace
}  // namespace zarn::test
