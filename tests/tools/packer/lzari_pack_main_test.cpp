// lzari_pack run as a program: an archive under another name, and an
// archive named as the input itself (the same name, a hard link, a symbolic
// link), which is refused before anything is written, the input kept.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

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
    EXPECT_EQ(static_cast<unsigned char>((*archive)[0]), INPUT_TEXT.size());   // length field, low byte first
    EXPECT_EQ(read_file(dir.path() + "/in.txt"), INPUT_TEXT);
}

TEST(LzariPack, TheInputItselfAsTheArchiveIsRefusedAndKept) {
    struct Case {
        const char* what;
        const char* archive;   // in the temporary directory, beside in.txt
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

}  // namespace
}  // namespace zarn::test
