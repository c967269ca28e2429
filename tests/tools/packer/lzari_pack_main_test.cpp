// lzari_pack run as a program: an archive under another name, from a file or
// a pipe; an archive named as the input itself (the same name, a hard link, a
// symbolic link), which is refused before anything is written, the input
// kept; and input that cannot be read or an archive that cannot be written.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "tests/support/archive_test_support.h"
#include "tests/support/run_program.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_files.h"

namespace zarn::test {
namespace {

const std::string LZARI_PACK = LZARI_PACK_PATH;
const std::string INPUT_TEXT = "the heron and the ferry and the toll and the heron again\n";

TEST(LzariPack, PacksIntoAnotherFile) {
    TempDir dir;
    write_file(dir.path() + "/in.txt", INPUT_TEXT);
    const RunResult r = run_program({.argv = {LZARI_PACK, dir.path() + "/in.txt", dir.path() + "/in.qx"}});
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(r.out, "");
    const std::optional<std::string> archive = read_file(dir.path() + "/in.qx");
    ASSERT_TRUE(archive.has_value());
    ASSERT_GE(archive->size(), 4u);
    EXPECT_EQ(static_cast<unsigned char>((*archive)[0]), INPUT_TEXT.size());  // length field, low byte first
    EXPECT_EQ(read_file(dir.path() + "/in.txt"), INPUT_TEXT);
}

TEST(LzariPack, TheInputItselfAsTheArchiveIsRefusedAndKept) {
    struct Case {
        const char* what;
        const char* archive;  // in the temporary directory, beside in.txt
    };
    const Case cases[] = {
        {"the same name", "in.txt"},
        {"a hard link to it", "hard.txt"},
        {"a symbolic link to it", "soft.txt"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const std::string input = dir.path() + "/in.txt";
        write_file(input, INPUT_TEXT);
        ASSERT_EQ(link(input.c_str(), (dir.path() + "/hard.txt").c_str()), 0);
        ASSERT_EQ(symlink("in.txt", (dir.path() + "/soft.txt").c_str()), 0);
        const std::string archive = dir.path() + "/" + c.archive;
        const RunResult r = run_program({.argv = {LZARI_PACK, input, archive}});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "lzari_pack: " + archive + " is " + input + " itself: give the archive another name\n");
        EXPECT_EQ(read_file(input), INPUT_TEXT);
    }
}

// Read from a pipe, the length is only known at the end and is written over
// the front of the archive then: the archive decodes to the input.
TEST(LzariPack, PacksAPipe) {
    TempDir dir;
    std::string text;
    for (int i = 0; i < 40000; ++i) text += INPUT_TEXT.substr(static_cast<size_t>(i) % 7);
    write_file(dir.path() + "/in.txt", text);
    const RunResult r = run_program({.argv = {"/bin/sh", "-c", "cat \"$1\" | \"$2\" /dev/stdin \"$3\"", "sh",
                                              dir.path() + "/in.txt", LZARI_PACK, dir.path() + "/in.qx"}});
    EXPECT_EQ(r.status, 0) << r.out;
    const std::optional<std::vector<uint8_t>> archive = read_bytes(dir.path() + "/in.qx");
    ASSERT_TRUE(archive.has_value());
    ASSERT_GE(archive->size(), 4u);
    EXPECT_EQ(length_from_field(archive->data()), text.size());
    const Expansion result = expand_whole(*archive);
    EXPECT_EQ(result.status, ExpandStatus::ok);
    EXPECT_TRUE(result.output == std::vector<uint8_t>(text.begin(), text.end()));
}

// An input that cannot be read, or an archive that cannot be written (past
// a file-size limit), is reported, and an earlier archive under the name is
// left as it was; a name that is no file of its own (a link to /dev/full) is
// refused and left alone.
TEST(LzariPack, FailuresAreReportedAndLeaveTheArchiveAsItWas) {
    TempDir dir;
    std::string text;
    for (int i = 0; i < 4000; ++i) text += std::to_string(i * 7919) + " ";
    write_file(dir.path() + "/in.txt", text);
    write_file(dir.path() + "/a.qx", "earlier");
    std::filesystem::create_directory(dir.path() + "/folder");

    const RunResult unreadable = run_program({.argv = {LZARI_PACK, dir.path() + "/folder", dir.path() + "/a.qx"}});
    EXPECT_EQ(unreadable.status, 1);
    EXPECT_EQ(unreadable.out, "lzari_pack: cannot read " + dir.path() + "/folder: Is a directory\n");
    EXPECT_EQ(read_file(dir.path() + "/a.qx"), "earlier");

    const RunResult limited = run_program(
        {.argv = {"prlimit", "--fsize=1000", "--", LZARI_PACK, dir.path() + "/in.txt", dir.path() + "/a.qx"}});
    EXPECT_EQ(limited.status, 1);
    EXPECT_EQ(limited.out, "lzari_pack: cannot write " + dir.path() + "/a.qx: File too large\n");
    EXPECT_EQ(read_file(dir.path() + "/a.qx"), "earlier");

    const std::string full = dir.link_to("full.qx", "/dev/full");
    const RunResult device = run_program({.argv = {LZARI_PACK, dir.path() + "/in.txt", full}});
    EXPECT_EQ(device.status, 1);
    EXPECT_TRUE(is_link_to(full, "/dev/full"));
    EXPECT_EQ(names_in(dir.path()).size(), 4u) << "no temporary file is left";
}

}  // namespace
}  // namespace zarn::test
