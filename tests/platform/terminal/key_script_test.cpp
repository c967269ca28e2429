/*
 * Checks the parser that turns a script of plain characters and {named} keys into a list of key
 * codes, or into a one-line error that gives a place in the script. Named keys are held against
 * the keyboard decoder: the name goes through parse_key_script, the bytes xterm sends go through
 * decode_key, and both have to give the same code. Further tables pair scripts with their exact
 * keys, and refused scripts with their exact message. The last test bounds the length of those
 * messages.
 */
#include "platform/terminal/key_script.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "platform/console/console.h"
#include "platform/terminal/keyboard_decoder.h"

namespace zarn::test {
namespace {

using namespace zarn::host;

// The key a terminal's bytes for it decode to, the input then quiet.
int terminal_key(const std::string& bytes) {
    const std::vector<uint8_t> input(bytes.begin(), bytes.end());
    // Quiet input matters for Esc: its one byte also begins longer sequences such as "\x1b[A" for
    // Up, and only the silence after it settles which was meant.
    const DecodedKey d = decode_key(input, true);
    EXPECT_EQ(d.status, DecodeStatus::key) << bytes;
    // All the bytes have to be used up, or a decoder that took only the first byte of "\x1bOP"
    // would pass for one that knows F1.
    EXPECT_EQ(d.length, input.size()) << bytes;
    return d.key;
}

// Each named key is the key the terminal gives for that key pressed (as
// xterm sends it), so a script answers a key wait as a person would.
TEST(KeyScript, EveryNamedKeyIsTheKeyTheTerminalGivesForIt) {
    struct Case {
        const char* name;
        std::string terminal_bytes;
    };
    // Swap and Ctrl-F4 are two names for one key, so they have the same bytes.
    const Case cases[] = {
        {"Enter", "\r"},          {"Esc", "\x1b"},     {"Backspace", "\x7f"}, {"Tab", "\t"},
        {"F1", "\x1bOP"},         {"F2", "\x1bOQ"},    {"F3", "\x1bOR"},      {"F4", "\x1bOS"},
        {"F5", "\x1b[15~"},       {"F6", "\x1b[17~"},  {"F7", "\x1b[18~"},    {"F8", "\x1b[19~"},
        {"F9", "\x1b[20~"},       {"F10", "\x1b[21~"}, {"F11", "\x1b[23~"},   {"F12", "\x1b[24~"},
        {"Up", "\x1b[A"},         {"Down", "\x1b[B"},  {"Right", "\x1b[C"},   {"Left", "\x1b[D"},
        {"Home", "\x1b[H"},       {"End", "\x1b[F"},   {"PgUp", "\x1b[5~"},   {"PgDn", "\x1b[6~"},
        {"Ins", "\x1b[2~"},       {"Del", "\x1b[3~"},  {"Ctrl-C", "\x03"},    {"Swap", "\x1b[1;5S"},
        {"Ctrl-F4", "\x1b[1;5S"},
    };
    std::set<std::string> tested;
    for (const Case& c : cases) {
        const KeyScript script = parse_key_script(std::string("{") + c.name + "}");
        ASSERT_TRUE(script.ok()) << c.name << ": " << script.error;
        EXPECT_EQ(script.value, std::vector<int>{terminal_key(c.terminal_bytes)}) << c.name;
        tested.insert(c.name);
    }
    // The check the other way round: a name added to key_names() without a case in the table fails
    // here.
    for (const KeyName& known : key_names()) EXPECT_EQ(tested.count(std::string(known.name)), 1u) << known.name;
    // The loop shows only that parser and decoder agree; these lines tie the shared codes to the
    // constants themselves.
    EXPECT_EQ(parse_key_script("{Swap}").value, std::vector<int>{KEY_SWAP_DISK});
    EXPECT_EQ(parse_key_script("{Ctrl-F4}").value, std::vector<int>{KEY_SWAP_DISK});
    EXPECT_EQ(parse_key_script("{F9}").value, std::vector<int>{console_extended_key(SCAN_F9)});
}

TEST(KeyScript, ScriptsGiveTheirKeysInOrder) {
    struct Case {
        const char* script;
        std::vector<int> keys;
    };
    // Braces are read from the left, and a doubled one is a plain '{'. So "{{Enter}" is seven
    // characters and no Enter key, while "{{{Enter}" is a '{' and then Enter, 13. A '}' outside a
    // name stands for itself.
    const Case cases[] = {
        {"", {}},
        {"xcZARN{Enter}y", {'x', 'c', 'Z', 'A', 'R', 'N', 13, 'y'}},
        {"C:\\Games 1~", {'C', ':', '\\', 'G', 'a', 'm', 'e', 's', ' ', '1', '~'}},
        {"{enter}{ESC}{ctrl-c}{swap}{CTRL-f4}",
         {13, 27, 3, KEY_SWAP_DISK, KEY_SWAP_DISK}},  // names without regard to case
        {"{{", {'{'}},
        {"{{Enter}", {'{', 'E', 'n', 't', 'e', 'r', '}'}},
        {"{{{Enter}", {'{', 13}},
        {"}", {'}'}},
        {"a}b", {'a', '}', 'b'}},
        {"x\ny\r\n{Enter}\n", {'x', 'y', 13}},  // line breaks are left out
    };
    for (const Case& c : cases) {
        const KeyScript script = parse_key_script(c.script);
        EXPECT_TRUE(script.ok()) << c.script << ": " << script.error;
        EXPECT_EQ(script.value, c.keys) << c.script;
    }
}

TEST(KeyScript, BadScriptsAreRefusedInOneLine) {
    struct Case {
        // A std::string and not a char pointer, as one script has a zero byte in it and would
        // otherwise end there.
        std::string script;
        const char* error;
    };
    // Places count bytes from 1. An unknown name or an unclosed brace is placed at its '{', so
    // "ab{}" gives 3; an unprintable byte is placed at itself, so "{Ent\ner}" gives 5. A line feed
    // is thus refused inside a name though it is skipped outside one, and a carriage return with
    // no line feed after it is refused too.
    const Case cases[] = {
        {"{Foo}", "unknown key {Foo} at character 1; dos --help lists the names"},
        {"ab{}", "unknown key {} at character 3; dos --help lists the names"},
        {"{Enter }", "unknown key {Enter } at character 1; dos --help lists the names"},
        {"{F13}", "unknown key {F13} at character 1; dos --help lists the names"},
        {"{Ctrl-F5}", "unknown key {Ctrl-F5} at character 1; dos --help lists the names"},
        {"x{Enter", "'{' with no '}' (a brace is written {{) at character 2"},
        {"{", "'{' with no '}' (a brace is written {{) at character 1"},
        {"a\tb", "unprintable byte 0x09 (name keys in braces) at character 2"},
        {"x\r", "unprintable byte 0x0D (name keys in braces) at character 2"},
        {"\x7f", "unprintable byte 0x7F (name keys in braces) at character 1"},
        {"\xc3\xa9", "unprintable byte 0xC3 (name keys in braces) at character 1"},
        {std::string("a\0b", 3), "unprintable byte 0x00 (name keys in braces) at character 2"},
        // A name is never shown with a control character in it.
        {"x{\x1b[2J}", "unprintable byte 0x1B in a key's name at character 3"},
        {"{Ent\ner}", "unprintable byte 0x0A in a key's name at character 5"},
    };
    for (const Case& c : cases) {
        const KeyScript script = parse_key_script(c.script);
        EXPECT_FALSE(script.ok()) << c.script;
        EXPECT_EQ(script.error, c.error) << c.script;
    }
}

// Each refusal fits in a line of 79 columns after what dos puts before it
// ("dos: --keys-file: "), when the script's own part in it is short.
TEST(KeyScript, RefusalsFitInALineAfterTheLaunchersPrefix) {
    // One script for each form of refusal: unknown name, unclosed brace, and an unprintable byte
    // outside and inside a name.
    for (const char* script : {"ab{Foo}", "{Enter", "a\tb", "{\x1b}"}) {
        const KeyScript refused = parse_key_script(script);
        ASSERT_FALSE(refused.ok()) << script;
        // The prefix takes 18 columns, which leaves 61 for the message. The one for "ab{Foo}" is
        // 60 long, 78 in all, so a place of two digits would just fit.
        EXPECT_LE(std::string("dos: --keys-file: ").size() + refused.error.size(), 79u) << refused.error;
    }
}

}  // namespace
}  // namespace zarn::test
