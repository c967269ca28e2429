// A full install as the FakeDos sees it: which files lie on which install
// disk, a drive that holds all four disks at once (all copied into one
// directory), and the calls the install makes from the subst command on when
// every disk is in and every program succeeds.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "config/access_token.h"
#include "tests/fakes/fake_dos.h"

namespace zarn::test {

inline constexpr std::string_view PROMPT_2 = "\n\nInsert Disk 2 and Press Any Key.\n\n";
inline constexpr std::string_view PROMPT_3 = "\n\nInsert Disk 3 and Press Any Key.\n\n";
inline constexpr std::string_view PROMPT_4 = "\n\nInsert Disk 4 and Press Any Key.\n\n";
inline constexpr std::string_view TYPE_ZARN = "\n\nType ZARN to play.\n";

// Puts install disk 1 to 4 in the drive (anything else: an empty disk).
inline void insert_install_disk(FakeDos& dos, int16_t drive, int disk) {
    switch (disk) {
        case 1: dos.insert_disk(drive, {"install.exe", "splice.exe", "expando.exe", "_.QX1", "_.0XA"}); break;
        case 2: dos.insert_disk(drive, {"_.0XB"}); break;
        case 3: dos.insert_disk(drive, {"_.0XC"}); break;
        case 4: dos.insert_disk(drive, {"_.QX3"}); break;
        default: dos.insert_disk(drive, {}); break;
    }
}

inline void insert_all_install_disks(FakeDos& dos, int16_t drive) {
    dos.insert_disk(drive, {"install.exe", "splice.exe", "expando.exe", "_.QX1", "_.0XA", "_.0XB", "_.0XC", "_.QX3"});
}

// The record of a console_print.
inline std::string print(std::string_view text) { return "console_print " + std::string(text); }

// Everything from the subst command on, for source drive `source`, with every
// disk in (each prompt answered by one key) and every program succeeding.
// The three disk checks get handles `first_handle` and the two after it.
inline std::vector<std::string> copy_and_expand(char source, int first_handle = 5) {
    const std::string x(1, source);
    const std::string token = ACCESS_TOKEN;
    const auto handle = [&](int i) { return "close_handle " + std::to_string(first_handle + i); };
    return {
        "run_command subst " + x + ": /d",
        "run_command copy " + x + ":splice.exe",
        "run_command copy " + x + ":expando.exe",
        "run_command copy " + x + ":_.QX1 _.QX1",
        "start_program expando _.QX1 zarn.exe " + token,
        "delete_file _.QX1",
        print("\n"),
        "start_program splice _.QX2 " + x + ":_.0XA",
        print(PROMPT_2),
        "read_key",
        "open_for_reading " + x + ":_.0XB",
        handle(0),
        "start_program splice _.QX2 " + x + ":_.0XB",
        print(PROMPT_3),
        "read_key",
        "open_for_reading " + x + ":_.0XC",
        handle(1),
        "start_program splice _.QX2 " + x + ":_.0XC",
        "start_program expando _.QX2 zarn.dat " + token,
        "delete_file _.QX2",
        print(PROMPT_4),
        "read_key",
        "open_for_reading " + x + ":_.QX3",
        handle(2),
        "run_command copy " + x + ":_.QX3 _.QX3",
        "start_program expando _.QX3 zarn.fsd " + token,
        "delete_file _.QX3",
        "delete_file splice.exe",
        "delete_file expando.exe",
        print(TYPE_ZARN),
    };
}

}  // namespace zarn::test
