/*
 * Checks how a DOS path is split into a drive number and the names below that drive's root, using
 * only a DriveTable filled in by hand. Each test walks a table of cases through the parser or one
 * of its small string helpers and compares the results exactly, so letter case in the names
 * counts. Drives are numbered from 1 in the results, and an empty list of names means the root.
 * The tests share no state: each that needs a table builds its own.
 */
#include "platform/dos/dos_path_parser.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace zarn::test {
namespace {

using namespace zarn::host;

using Names = std::vector<std::string>;

// Drives A (current directory "Games\Sub") and C (at its root), C current.
// The directories named do not exist: nothing here looks at the host.
DriveTable table_of_names() {
    // The array counts from 0 but drive numbers from 1: drives[0] is A, drives[2] is C, and
    // current_drive 3 means C. B stays without disks, which is what makes "B:X" an unmounted drive
    // below.
    DriveTable table;
    table.drives[0].disks = {"/nonexistent/a"};
    table.drives[0].current_dir = "Games\\Sub";
    table.drives[2].disks = {"/nonexistent/c"};
    table.current_drive = 3;
    return table;
}

TEST(DosPathParser, DriveAndNamesBelowTheRoot) {
    struct Case {
        const char* path;
        int drive;
        Names names;
    };
    // Names start from the drive's current directory unless a separator follows the drive. For
    // "A:..\..\..\..\F" the start is Games, Sub; two ".." empty the list, the other two have
    // nothing left to remove, and F is added, giving just F.
    const Case cases[] = {
        {"A:\\SPLICE.EXE", 1, {"SPLICE.EXE"}},
        {"a:\\splice.exe", 1, {"splice.exe"}},                // spelling kept as given
        {"A:SPLICE.EXE", 1, {"Games", "Sub", "SPLICE.EXE"}},  // relative to A's current directory
        {"A:", 1, {"Games", "Sub"}},                          // the drive's current directory
        {"A:\\", 1, {}},
        {"\\X", 3, {"X"}},  // the current drive
        {"X", 3, {"X"}},
        {"C:", 3, {}},
        {"A:..", 1, {"Games"}},
        {"A:..\\Other\\.\\F", 1, {"Games", "Other", "F"}},
        {"A:..\\..\\..\\..\\F", 1, {"F"}},  // ".." stops at the root
        {"\\..\\..", 3, {}},
        {".\\.", 3, {}},
        {"A:\\.\\X\\.", 1, {"X"}},
        {"A:/games//sub/", 1, {"games", "sub"}},  // "/" separates too
        {"A:\\Long Name\\File Name.Text", 1, {"Long Name", "File Name.Text"}},
        {"\\...", 3, {"..."}},  // only "." and ".." are special
    };
    const DriveTable table = table_of_names();
    for (const Case& c : cases) {
        const DosPathNames parsed = parse_dos_path(table, c.path);
        ASSERT_EQ(parsed.status, ParseStatus::ok) << c.path;
        EXPECT_EQ(parsed.drive, c.drive) << c.path;
        EXPECT_EQ(parsed.names, c.names) << c.path;
    }
}

TEST(DosPathParser, BadNamesAndUnmountedDrives) {
    struct Case {
        std::string_view path;
        ParseStatus status;
    };
    using namespace std::string_view_literals;
    // The sv suffix keeps the length of the path with a NUL in it; as a plain literal it would end
    // at the NUL and arrive as "\X", a good path on the mounted C.
    const Case cases[] = {
        {"", ParseStatus::bad_name},          {"1:X", ParseStatus::bad_name},    // no drive letter
        {"[:X", ParseStatus::bad_name},       {"A:B:C", ParseStatus::bad_name},  // a second ":"
        {"X:Y:", ParseStatus::bad_name},                                         // bad before unmounted
        {"\\DIR\\F:", ParseStatus::bad_name}, {"\\X\0Y"sv, ParseStatus::bad_name}, {"B:X", ParseStatus::no_drive},
        {"Z:", ParseStatus::no_drive},        {"b:\\", ParseStatus::no_drive},
    };
    const DriveTable table = table_of_names();
    for (const Case& c : cases) EXPECT_EQ(parse_dos_path(table, c.path).status, c.status) << c.path;
    const DriveTable nothing_mounted;
    EXPECT_EQ(parse_dos_path(nothing_mounted, "X").status, ParseStatus::no_drive);
    EXPECT_EQ(parse_dos_path(nothing_mounted, "A:\\X").status, ParseStatus::no_drive);
}

// The drive is known even for a path that is refused: the DOS services
// tell an unmounted or unready drive before a bad name.
TEST(DosPathParser, DriveNamedOrCurrentWhateverTheStatus) {
    struct Case {
        std::string_view path;
        int drive;
        ParseStatus status;
    };
    // Nothing is mounted here, so a well-formed path gives no_drive, while a malformed one still
    // gives bad_name. Drive 0 stands for a prefix that is no letter, as in "1:X"; an empty path
    // falls to the current drive, 3.
    const Case cases[] = {
        {"A:X", 1, ParseStatus::no_drive},  {"f:", 6, ParseStatus::no_drive}, {"X", 3, ParseStatus::no_drive},
        {"\\X:", 3, ParseStatus::bad_name}, {"", 3, ParseStatus::bad_name},   {"1:X", 0, ParseStatus::bad_name},
    };
    DriveTable table;
    table.current_drive = 3;
    for (const Case& c : cases) {
        const DosPathNames parsed = parse_dos_path(table, c.path);
        EXPECT_EQ(parsed.drive, c.drive) << c.path;
        EXPECT_EQ(parsed.status, c.status) << c.path;
    }
}

TEST(DosPathParser, TakingPathsApartAndBuildingThem) {
    EXPECT_EQ(drive_name(1), "A:");
    EXPECT_EQ(drive_name(26), "Z:");
    struct Last {
        std::string_view path;
        std::string_view name;
    };
    const Last lasts[] = {
        {"A:\\GAMES\\ZARN.EXE", "ZARN.EXE"},
        {"A:ZARN", "ZARN"},
        {"games/zarn", "zarn"},
        {"ZARN", "ZARN"},
        {"A:", ""},
        {"GAMES\\", ""},
    };
    for (const Last& c : lasts) EXPECT_EQ(last_path_name(c.path), c.name) << c.path;
    struct In {
        std::string_view dir;
        std::string_view name;
        std::string_view path;
    };
    // A backslash is put between the two unless the directory is empty or already ends in ":", "\"
    // or "/". After "A:" it would change the meaning, from A's current directory to its root. An
    // empty name still gets the separator.
    const In ins[] = {
        {"A:", "F", "A:F"},         {"A:\\", "F", "A:\\F"},   {"A:\\GAMES", "F", "A:\\GAMES\\F"},
        {"games/", "F", "games/F"}, {"GAMES", "", "GAMES\\"}, {"", "F", "F"},
    };
    for (const In& c : ins) EXPECT_EQ(path_in(c.dir, c.name), c.path) << c.dir << " " << c.name;
}

TEST(DosPathParser, NamesCompareIgnoringAsciiCase) {
    struct Case {
        std::string_view a;
        std::string_view b;
        bool same;
    };
    // The pairs that are not letters differ by 0x20, just as "A" and "a" do (0x40 and 0x60 for the
    // first), so folding case by that bit alone, without a check for A to Z, would wrongly match
    // them.
    const Case cases[] = {
        {"SPLICE.EXE", "splice.exe", true},
        {"Dup", "DUP", true},
        {"", "", true},
        {"A", "B", false},
        {"AB", "A", false},
        {"@", "`", false},  // not letters
        {"[", "{", false},
        {"\xc4", "\xe4", false},  // not ASCII
    };
    for (const Case& c : cases) EXPECT_EQ(same_name_ignoring_case(c.a, c.b), c.same) << c.a << " " << c.b;
}

}  // namespace
}  // namespace zarn::test
