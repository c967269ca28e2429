// lzari_pack run as a program, in either mode: an archive under another name,
// from a file or a pipe, which expando expands back; an archive named as the
// input itself (the same name, a hard link, a
// symbolic link), which is refused before anything is written, the input
// kept; and input that cannot be read or an archive that cannot be written.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "config/access_token.h"
#include "tests/support/archive_test_support.h"
#include "tests/support/expando_run.h"
#include "tests/support/run_program.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_files.h"

namespace zarn::test {
namespace {

const std::string LZARI_PACK = LZARI_PACK_PATH;
const std::string INPUT_TEXT = "the heron and the ferry and the toll and the heron again\n";

// The options before the file names: none (the fast parse) or --best.
const std::vector<std::vector<std::string>> MODES = {{}, {"--best"}};

std::string mode_name(const std::vector<std::string>& options) { return options.empty() ? "fast" : options[0]; }

TEST(LzariPack, PacksIntoAnotherFile) {
    for (const auto& options : MODES) {
        SCOPED_TRACE(mode_name(options));
        TempDir dir;
        write_file(dir.path() + "/in.txt", INPUT_TEXT);
        std::vector<std::string> argv = {LZARI_PACK};
        argv.insert(argv.end(), options.begin(), options.end());
        argv.insert(argv.end(), {dir.path() + "/in.txt", dir.path() + "/in.qx"});
        const RunResult r = run_program({.argv = argv});
        EXPECT_EQ(r.status, 0) << r.out;
        EXPECT_EQ(r.out, "");
        const std::optional<std::string> archive = read_file(dir.path() + "/in.qx");
        ASSERT_TRUE(archive.has_value());
        ASSERT_GE(archive->size(), 4u);
        EXPECT_EQ(static_cast<unsigned char>((*archive)[0]), INPUT_TEXT.size());  // length field, low byte first
        EXPECT_EQ(read_file(dir.path() + "/in.txt"), INPUT_TEXT);
        EXPECT_EQ(names_in(dir.path()).size(), 2u) << "no temporary file is left";
    }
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
    std::string text;
    for (int i = 0; i < 40000; ++i) text += INPUT_TEXT.substr(static_cast<size_t>(i) % 7);
    for (const auto& options : MODES) {
        SCOPED_TRACE(mode_name(options));
        TempDir dir;
        write_file(dir.path() + "/in.txt", text);
        const std::string option = options.empty() ? "" : options[0];
        const RunResult r = run_program({.argv = {"/bin/sh", "-c", "cat \"$1\" | \"$2\" $4 /dev/stdin \"$3\"", "sh",
                                                  dir.path() + "/in.txt", LZARI_PACK, dir.path() + "/in.qx", option}});
        EXPECT_EQ(r.status, 0) << r.out;
        const std::optional<std::vector<uint8_t>> archive = read_bytes(dir.path() + "/in.qx");
        ASSERT_TRUE(archive.has_value());
        ASSERT_GE(archive->size(), 4u);
        EXPECT_EQ(length_from_field(archive->data()), text.size());
        const Expansion result = expand_whole(*archive);
        EXPECT_EQ(result.status, ExpandStatus::ok);
        EXPECT_TRUE(result.output == std::vector<uint8_t>(text.begin(), text.end()));
    }
}

// What lzari_pack writes, from a file or a pipe, in either mode, expando
// expands back to the input, byte for byte; --best is the smaller.
TEST(LzariPack, ExpandoExpandsWhatItPacks) {
    const std::vector<uint8_t> data = sample_data(300000, 7);
    TempDir dir;
    write_file(dir.path() + "/in.dat", data);
    size_t sizes[2] = {};
    for (const bool best : {false, true}) {
        for (const bool piped : {false, true}) {
            SCOPED_TRACE(std::string(best ? "--best" : "fast") + (piped ? ", piped" : ", from a file"));
            const RunResult packed = run_program(
                {.argv = {"/bin/sh", "-c",
                          piped ? "cat \"$1\" | \"$2\" $4 /dev/stdin \"$3\"" : "\"$2\" $4 \"$1\" \"$3\"", "sh",
                          dir.path() + "/in.dat", LZARI_PACK, dir.path() + "/in.qx", best ? "--best" : ""}});
            ASSERT_EQ(packed.status, 0) << packed.out;
            const std::optional<std::vector<uint8_t>> archive = read_bytes(dir.path() + "/in.qx");
            ASSERT_TRUE(archive.has_value());
            sizes[best ? 1 : 0] = archive->size();
            const RunResult expanded = run_expando(dir.path(), {"in.qx", "out.dat", ACCESS_TOKEN});
            EXPECT_EQ(expanded.status, 0) << expanded.out;
            EXPECT_TRUE(read_bytes(dir.path() + "/out.dat") == data);
        }
    }
    EXPECT_LT(sizes[1], sizes[0]);
}

// An input that cannot be read, or an archive that cannot be written (past
// a file-size limit), is reported, and an earlier archive under the name is
// left as it was; a name that is no file of its own (a link to /dev/full) is
// refused and left alone.
TEST(LzariPack, FailuresAreReportedAndLeaveTheArchiveAsItWas) {
    for (const auto& options : MODES) {
        SCOPED_TRACE(mode_name(options));
        const auto pack = [&options](std::vector<std::string> front, const std::string& input,
                                     const std::string& archive) {
            front.push_back(LZARI_PACK);
            front.insert(front.end(), options.begin(), options.end());
            front.insert(front.end(), {input, archive});
            return run_program({.argv = front});
        };
        TempDir dir;
        std::string text;
        for (int i = 0; i < 4000; ++i) text += std::to_string(i * 7919) + " ";
        write_file(dir.path() + "/in.txt", text);
        write_file(dir.path() + "/a.qx", "earlier");
        std::filesystem::create_directory(dir.path() + "/folder");

        const RunResult unreadable = pack({}, dir.path() + "/folder", dir.path() + "/a.qx");
        EXPECT_EQ(unreadable.status, 1);
        EXPECT_EQ(unreadable.out, "lzari_pack: cannot read " + dir.path() + "/folder: Is a directory\n");
        EXPECT_EQ(read_file(dir.path() + "/a.qx"), "earlier");

        const RunResult limited = pack({"prlimit", "--fsize=1000", "--"}, dir.path() + "/in.txt", dir.path() + "/a.qx");
        EXPECT_EQ(limited.status, 1);
        EXPECT_EQ(limited.out, "lzari_pack: cannot write " + dir.path() + "/a.qx: File too large\n");
        EXPECT_EQ(read_file(dir.path() + "/a.qx"), "earlier");

        const std::string full = dir.link_to("full.qx", "/dev/full");
        const RunResult device = pack({}, dir.path() + "/in.txt", full);
        EXPECT_EQ(device.status, 1);
        EXPECT_TRUE(is_link_to(full, "/dev/full"));
        EXPECT_EQ(names_in(dir.path()).size(), 4u) << "no temporary file is left";
    }
}

}  // namespace
}  // namespace zarn::test
