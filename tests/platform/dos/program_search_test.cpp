#include "platform/dos/program_search.h"

#include <gtest/gtest.h>

#include "tests/support/drive_test_support.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_files.h"

namespace zarn::test {
namespace {

using namespace zarn::host;

constexpr char HOST_PROGRAM[] = "#!/bin/true\n";

struct SearchCase {
    const char* name;
    std::vector<std::string> files;  // below the temporary directory: a/ is A:, c/ is C:
    const char* path_variable;
    const char* expected;  // the DOS path found, "" for none
};

// A is current with current directory "CUR"; C holds "BIN" and "TOOLS".
TEST(ProgramSearch, CurrentDirectoryExtensionsThenPath) {
    const SearchCase cases[] = {
        {"X", {"a/CUR/X.COM", "a/CUR/X.EXE", "a/CUR/X.BAT"}, "", "A:\\CUR\\X.COM"},
        {"X", {"a/CUR/x.exe", "a/CUR/X.BAT"}, "", "A:\\CUR\\x.exe"},
        {"x", {"a/CUR/X.BAT", "c/BIN/X.COM"}, "C:\\BIN", "A:\\CUR\\X.BAT"},
        {"X", {"a/CUR/X", "a/CUR/X.TXT"}, "", ""},  // no program extension
        {"X", {"c/BIN/X.EXE"}, "C:\\BIN", "C:\\BIN\\X.EXE"},
        {"X", {"c/BIN/X.EXE", "c/TOOLS/X.COM"}, "C:\\TOOLS;C:\\BIN", "C:\\TOOLS\\X.COM"},
        {"x", {"c/BIN/X.BAT", "c/BIN/X.EXE", "c/BIN/X.COM"}, "C:\\BIN", "C:\\BIN\\X.COM"},  // in a PATH directory too
        {"X", {"c/TOOLS/X.COM"}, ";;C:\\NOPE;1:\\BAD;/usr/bin:/bin;C:\\TOOLS\\", "C:\\TOOLS\\X.COM"},
        {"X", {"c/X.EXE"}, "C:", "C:\\X.EXE"},
        {"C:X", {"c/BIN/X.EXE"}, "C:\\BIN", ""},  // names a drive: no PATH
        {"\\X", {"c/BIN/X.EXE"}, "C:\\BIN", ""},  // from the root: no PATH
        {"\\X", {"a/X.EXE"}, "C:\\BIN", "A:\\X.EXE"},
        {"C:\\BIN\\X", {"c/BIN/X.BAT"}, "", "C:\\BIN\\X.BAT"},
        {"X.EXE", {"a/CUR/X.COM", "a/CUR/X.EXE"}, "", "A:\\CUR\\X.EXE"},  // an extension is used as given
        {"X.DAT", {"a/CUR/X.DAT"}, "", "A:\\CUR\\X.DAT"},
        {"SUB\\X", {"c/BIN/SUB/X.COM"}, "C:\\BIN", "C:\\BIN\\SUB\\X.COM"},
        {"X", {"a/CUR/X.EXE/", "c/BIN/X.EXE"}, "C:\\BIN", "C:\\BIN\\X.EXE"},  // a directory is no program
        {"", {"a/CUR/.COM"}, "", ""},
    };
    for (const SearchCase& c : cases) {
        TempDir dir;
        make_dirs(dir.at("a/CUR"));
        make_dirs(dir.at("c/BIN"));
        make_dirs(dir.at("c/TOOLS"));
        for (const std::string& file : c.files) {
            if (file.back() == '/') make_dirs(dir.at(file));
            else write_file(dir.at(file), HOST_PROGRAM, 0755);
        }
        DriveTable table = make_table({{'A', {dir.at("a")}}, {'C', {dir.at("c")}}});
        table.drive(1)->current_dir = "CUR";
        const std::optional<FoundProgram> found =
            find_program(table, c.name, c.path_variable, StandInPrograms{dir.at("bin")});
        EXPECT_EQ(found ? found->dos_path : std::string(), c.expected) << c.name << " with PATH " << c.path_variable;
    }
}

// Whatever a file on a drive holds, and whatever its mode, the host never
// runs it: only the stand-in of its name does, when there is one.
TEST(ProgramSearch, OnlyTheStandInOfItsNameRunsForAFileFound) {
    using namespace std::string_view_literals;
    struct Case {
        std::string_view file_content;
        unsigned mode;
        bool stand_in_present;
        ProgramKind kind;
    };
    const Case cases[] = {
        {HOST_PROGRAM, 0755, true, ProgramKind::stand_in},  // a script the host could run
        {"\x7f"
         "ELF\x02\x01\x01"sv,
         0755, true, ProgramKind::stand_in},
        {"MZ\x90\x00"sv, 0755, true, ProgramKind::stand_in},
        {"MZ\x90\x00"sv, 0644, true, ProgramKind::stand_in},
        {HOST_PROGRAM, 0644, true, ProgramKind::stand_in},
        {"M", 0755, true, ProgramKind::stand_in},
        {HOST_PROGRAM, 0755, false, ProgramKind::cannot_run},
        {"\x7f"
         "ELF\x02\x01\x01"sv,
         0755, false, ProgramKind::cannot_run},
        {"MZ\x90\x00"sv, 0644, false, ProgramKind::cannot_run},
    };
    for (const Case& c : cases) {
        TempDir dir;
        write_file(dir.at("a/SPLICE.EXE"), c.file_content, c.mode);
        if (c.stand_in_present) write_file(dir.at("bin/splice"), HOST_PROGRAM, 0755);
        write_file(dir.at("bin/SPLICE"), HOST_PROGRAM, 0755);  // only the lower-case name counts
        const DriveTable table = make_table({{'A', {dir.at("a")}}});
        const std::optional<FoundProgram> found = find_program(table, "splice", "", StandInPrograms{dir.at("bin")});
        ASSERT_TRUE(found);
        EXPECT_EQ(found->kind, c.kind) << c.file_content.size() << " bytes, mode " << c.mode;
        EXPECT_EQ(found->dos_path, "A:\\SPLICE.EXE");
        EXPECT_EQ(found->run_path, c.kind == ProgramKind::stand_in ? dir.at("bin/splice") : "");
    }
}

// The user's stand-ins go by name, in any case, before this system's own,
// and stand in for files of their name on the drives and for names found
// nowhere; a host program of another name never runs.
TEST(ProgramSearch, TheUsersStandInsGoFirstByName) {
    TempDir dir;
    write_file(dir.at("bin/install"), HOST_PROGRAM, 0755);
    write_file(dir.at("bin/splice"), HOST_PROGRAM, 0755);
    write_file(dir.at("a/PROBE.COM"), HOST_PROGRAM, 0755);
    write_file(dir.at("a/INSTALL.EXE"), "MZ", 0644);
    write_file(dir.at("a/SPLICE.EXE"), "MZ", 0644);
    write_file(dir.at("a/OTHER.EXE"), HOST_PROGRAM, 0755);
    const StandInPrograms stand_ins{dir.at("bin"), {{"Probe", "/opt/probe"}, {"INSTALL", "/opt/my-install"}}};
    const DriveTable table = make_table({{'A', {dir.at("a")}}});
    struct Case {
        const char* name;
        std::string runs;  // "" for cannot_run
    };
    const Case cases[] = {
        {"probe", "/opt/probe"},
        {"install", "/opt/my-install"},
        {"splice", dir.at("bin/splice")},
        {"other", ""},
    };
    for (const Case& c : cases) {
        const std::optional<FoundProgram> found = find_program(table, c.name, "", stand_ins);
        ASSERT_TRUE(found) << c.name;
        EXPECT_EQ(found->run_path, c.runs) << c.name;
        EXPECT_EQ(found->kind, c.runs.empty() ? ProgramKind::cannot_run : ProgramKind::stand_in) << c.name;
        const std::optional<FoundProgram> nowhere = find_builtin(c.name, stand_ins);
        EXPECT_EQ(nowhere ? nowhere->run_path : "", c.runs) << c.name;
    }
    EXPECT_EQ(stand_in_for(stand_ins, "PROBE"), "/opt/probe");
    EXPECT_EQ(stand_in_for(stand_ins, "prob"), "");
    EXPECT_EQ(stand_in_for(StandInPrograms{}, "splice"), "");
    EXPECT_EQ(find_builtin("probe.exe", stand_ins)->run_path, "/opt/probe");
    EXPECT_FALSE(find_builtin("A:probe", stand_ins));
}

TEST(ProgramSearch, StandInNeedsAnExecutableOfTheBaseName) {
    TempDir dir;
    write_file(dir.at("a/EXPANDO.EXE"), "MZ..", 0644);
    write_file(dir.at("bin/expando.exe"), HOST_PROGRAM, 0755);  // base name, not the file name
    write_file(dir.at("bin/expando"), HOST_PROGRAM, 0644);      // not executable
    const DriveTable table = make_table({{'A', {dir.at("a")}}});
    const std::optional<FoundProgram> found = find_program(table, "EXPANDO", "", StandInPrograms{dir.at("bin")});
    ASSERT_TRUE(found);
    EXPECT_EQ(found->kind, ProgramKind::cannot_run);
    const std::optional<FoundProgram> without_stand_ins = find_program(table, "EXPANDO", "", StandInPrograms{});
    ASSERT_TRUE(without_stand_ins);
    EXPECT_EQ(without_stand_ins->kind, ProgramKind::cannot_run);
}

// This system's own programs by their bare names, as an emulator's built-in
// commands: any case, ".com" or ".exe" or none; nothing else.
TEST(ProgramSearch, BuiltinNamesAreThisSystemsPrograms) {
    TempDir dir;
    for (const char* program : {"command", "install", "expando", "splice", "dos", "mkdisks"})
        write_file(dir.at(std::string("bin/") + program), HOST_PROGRAM, 0755);
    write_file(dir.at("bin/Other"), HOST_PROGRAM, 0755);
    struct Case {
        const char* name;
        const char* runs;  // below bin/; "" for none
    };
    const Case cases[] = {
        {"command", "command"},
        {"COMMAND.COM", "command"},
        {"Install", "install"},
        {"install.exe", "install"},
        {"EXPANDO.EXE", "expando"},
        {"splice.Com", "splice"},
        {"splice.bat", ""},
        {"splice.exe.exe", ""},
        {"splice.", ""},
        {".exe", ""},
        {"", ""},
        {"A:SPLICE", ""},
        {"\\SPLICE.EXE", ""},
        {"BIN\\SPLICE", ""},
        {"bin/splice", ""},
        {"dos", ""},
        {"mkdisks", ""},
        {"other", ""},
        {"commander", ""},
        {"splic", ""},
    };
    for (const Case& c : cases) {
        const std::optional<FoundProgram> found = find_builtin(c.name, StandInPrograms{dir.at("bin")});
        EXPECT_EQ(found ? found->run_path : "", *c.runs ? dir.at(std::string("bin/") + c.runs) : "") << c.name;
        if (found) {
            EXPECT_EQ(found->kind, ProgramKind::stand_in) << c.name;
        }
    }
    EXPECT_FALSE(find_builtin("splice", StandInPrograms{}));  // the host did not say where the programs are
    EXPECT_FALSE(find_builtin("splice", StandInPrograms{dir.at("none")}));
    write_file(dir.at("bin/splice"), HOST_PROGRAM, 0644);
    EXPECT_FALSE(find_builtin("splice", StandInPrograms{dir.at("bin")}));  // not executable
}

// An installed tree has the programs in the directory the relative path
// names from bindir; a build tree has none there and keeps them beside.
TEST(ProgramSearch, ProgramsDirectoryIsTheInstalledOneWhenItIsThere) {
    TempDir dir;
    make_dirs(dir.at("prefix/bin"));
    make_dirs(dir.at("prefix/libexec/zarn"));
    make_dirs(dir.at("build/bin"));
    write_file(dir.at("prefix/libexec/file"), "not a directory");
    struct Case {
        std::string program_dir;
        const char* relative;
        std::string expected;
    };
    const Case cases[] = {
        {dir.at("prefix/bin"), "../libexec/zarn", dir.at("prefix/bin") + "/../libexec/zarn"},
        {dir.at("build/bin"), "../libexec/zarn", dir.at("build/bin")},
        {dir.at("prefix/bin"), "../libexec/file", dir.at("prefix/bin")},
        {dir.at("prefix/bin"), "", dir.at("prefix/bin")},
        {"", "../libexec/zarn", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(programs_dir_from(c.program_dir, c.relative), c.expected) << c.program_dir << " + " << c.relative;
}

}  // namespace
}  // namespace zarn::test
