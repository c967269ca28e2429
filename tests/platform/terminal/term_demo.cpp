// A small program that owns the screen, for the tests that run it in a real
// terminal emulator: it starts its terminal session (as the installer does),
// draws a code page 437 row and white-on-blue text, hides the cursor,
// optionally runs a child program, waits for one key and ends.
//
//   term_demo [--pid-file FILE] [--changer] [--child PROGRAM [ARG...]]
//
// Row 1: the code page 437 test row. Row 3: "WHITE ON BLUE" in colour 15
// on 1. Rows 21 and 25: "ROW 21", "ROW 25 \xc4\xcd\xb3" in colour 14 on 4.
// --changer: the disk changer's state is "A: disk 2 of 4". From row 5 on, console output: "running child" and "child
// status N" around the child, "ready" before the key wait, "key N" after it. Row 24: "drawn at exit", put there just
// before the end and never flushed by hand: the session's end flushes it.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

#include "base/parent_link.h"
#include "platform/terminal/terminal_console.h"
#include "platform/terminal/terminal_screen.h"
#include "platform/terminal/terminal_session.h"

namespace zarn::test {
namespace {

// Glyphs from all parts of the code page: control range, DEL, accented
// letters, shades, boxes, Greek and maths.
constexpr char CP437_TEST_ROW[] =
    "\x01\x02\x03\x04\x05\x06\x0e\x10\x11\x18\x19\x1e\x1f\x7f"
    "\x80\x82\x9b\xb0\xb1\xb2\xdb\xc9\xcd\xbb\xc4\xb3\xe1\xe3\xf8\xfb\xfe";

}  // namespace
}  // namespace zarn::test

using namespace zarn::test;

int main(int argc, char** argv) {
    zarn::end_with_parent();
    std::string pid_file;
    bool changer = false;
    std::vector<std::string> child;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--pid-file" && i + 1 < argc) {
            pid_file = argv[++i];
        } else if (arg == "--changer") {
            changer = true;
        } else if (arg == "--child" && i + 1 < argc) {
            child.assign(argv + i + 1, argv + argc);
            break;
        } else {
            std::fprintf(stderr, "usage: term_demo [--pid-file FILE] [--changer] [--child PROGRAM [ARG...]]\n");
            return 2;
        }
    }

    if (!zarn::host::start_terminal_session_or_explain([] { zarn::host::terminal_screen().flush(); })) return 1;
    zarn::host::TerminalScreen& screen = zarn::host::terminal_screen();
    zarn::host::TerminalConsole& console = zarn::host::terminal_console();
    screen.set_video_mode(3);
    if (!pid_file.empty()) {
        if (FILE* f = std::fopen(pid_file.c_str(), "w")) {
            std::fprintf(f, "%d\n", static_cast<int>(getpid()));
            std::fclose(f);
        }
    }

    screen.set_text_position(1, 1);
    screen.put_text(CP437_TEST_ROW);
    screen.set_text_color(15);
    screen.set_background_color(1);
    screen.set_text_position(3, 1);
    screen.put_text("WHITE ON BLUE");
    screen.set_text_color(14);
    screen.set_background_color(4);
    screen.set_text_position(21, 1);
    screen.put_text("ROW 21");
    screen.set_text_position(25, 1);
    screen.put_text("ROW 25 \xc4\xcd\xb3");
    screen.set_text_color(7);
    screen.set_background_color(0);
    screen.show_cursor(0);
    screen.set_text_position(5, 1);
    if (changer) console.show_disk({'A', 2, 4, ""});

    if (!child.empty()) {
        console.print("running child\n");
        const int status = console.run_program(child[0], child, nullptr).value;
        console.print("child status " + std::to_string(status) + "\n");
    }
    console.print("ready\n");
    const int key = console.read_key();
    console.print("key " + std::to_string(key) + "\n");
    // Drawn but not flushed: the screen is flushed on the way out.
    screen.set_text_position(24, 1);
    screen.put_text("drawn at exit");
    zarn::host::end_terminal_session();
    return 0;
}
