// The staged write on a small made-up shape: what counts as part of a set,
// and that a set which cannot be put in place or even begun leaves nothing.
#include "tools/disks/staged_set.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"
#include "tests/support/test_files.h"

namespace zarn::test {
namespace {

// Files that begin with "ok" are what the writer writes.
bool begins_ok(const std::string& file) {
    const std::optional<std::string> content = read_file(file);
    return content && content->starts_with("ok");
}

const SetShape SHAPE = {
    .entries = {{"a", true}, {"a/b", true}, {"a/b/file", false}, {"top", false}},
    .may_be_written_here = begins_ok,
};

TEST(StagedSet, HoldsPartOfASetOnlyWithTheShapesEntriesOfTheirKind) {
    struct Case {
        const char* what;
        std::vector<std::string> dirs;   // relative to the folder
        std::vector<std::string> files;  // each holding "ok"
        bool holds;
    };
    const Case cases[] = {
        {"nothing", {}, {}, true},
        {"the whole set", {"a", "a/b"}, {"a/b/file", "top"}, true},
        {"a directory and nothing in it", {"a"}, {}, true},
        {"a file where a directory belongs", {}, {"a"}, false},
        {"a directory where a file belongs", {"top"}, {}, false},
        {"a name the shape has not", {"a"}, {"a/other"}, false},
        {"a file of the set at the wrong depth", {"a"}, {"a/file"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const TempDir temp;
        for (const std::string& dir : c.dirs) make_dirs(temp.at(dir));
        for (const std::string& file : c.files) write_file(temp.at(file), "ok");
        EXPECT_EQ(holds_part_of_set(temp.path(), SHAPE), c.holds);
    }
    const TempDir temp;
    write_file(temp.at("top"), "not written here");
    EXPECT_FALSE(holds_part_of_set(temp.path(), SHAPE));
}

// The folder comes with the shape's directories and goes when the set
// cannot take OUTDIR's place (a directory that is not empty, taken as a
// missing or empty one); OUTDIR keeps what it held.
TEST(StagedSet, ASetThatCannotBePutInPlaceLeavesNothing) {
    const TempDir temp;
    write_file(temp.at("out/mine.txt"), "the user's");
    const StagingBegun begun = begin_staging(temp.at("out/"), SHAPE);
    ASSERT_TRUE(begun.ok()) << begun.error;
    const Staging& staging = begun.value;
    EXPECT_EQ(staging.folder.rfind(temp.at("out.mkdisks-"), 0), 0u) << staging.folder;
    EXPECT_EQ(list_dir(staging.folder), (std::vector<std::string>{"a"}));
    EXPECT_EQ(list_dir(staged_path(staging, "a")), (std::vector<std::string>{"b"}));
    const std::vector<uint8_t> ok = {'o', 'k'};
    const SetOutcome file = write_staged_file(staging, "a/b/file", ok, 0640);
    ASSERT_TRUE(file.ok()) << file.error;
    const SetOutcome top = write_staged_file(staging, "top", ok, 0604);
    ASSERT_TRUE(top.ok()) << top.error;
    EXPECT_EQ(std::filesystem::status(staged_path(staging, "a/b/file")).permissions(), std::filesystem::perms(0640));
    EXPECT_EQ(std::filesystem::status(staged_path(staging, "top")).permissions(), std::filesystem::perms(0604));
    const SetOutcome again = write_staged_file(staging, "top", ok, 0644);  // never over a file already there
    EXPECT_FALSE(again.ok());
    EXPECT_EQ(again.error.rfind("cannot create " + staged_path(staging, "top") + ": ", 0), 0u) << again.error;
    EXPECT_TRUE(holds_part_of_set(staging.folder, SHAPE));

    const SetOutcome finished = finish_staging(staging, temp.at("out"), false);
    EXPECT_FALSE(finished.ok());
    EXPECT_NE(finished.error.find("cannot rename " + staging.folder + " to " + temp.at("out") + ": "),
              std::string::npos)
        << finished.error;
    EXPECT_EQ(list_dir(temp.path()), (std::vector<std::string>{"out"}));
    EXPECT_EQ(read_file(temp.at("out/mine.txt")), "the user's");
}

TEST(StagedSet, ASetBesideAMissingDirectoryIsNotBegun) {
    const TempDir temp;
    const StagingBegun begun = begin_staging(temp.at("missing/out"), SHAPE);
    EXPECT_FALSE(begun.ok());
    EXPECT_EQ(begun.error.rfind("cannot create a directory beside " + temp.at("missing/out") + ": ", 0), 0u)
        << begun.error;
    EXPECT_TRUE(list_dir(temp.path()).empty());
}

}  // namespace
}  // namespace zarn::test
