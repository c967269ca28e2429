// The bytes an archive index is shared in: what is written reads back, and
// bytes that are not a whole, sound index read as none.
#include "platform/dos/shared_index.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zarn::test {
namespace {

using namespace zarn::host;

// A directory and then a file, with every field of the file set to something other than its
// default. Its position is 3 although it is second in the list, so a decoder that numbered members
// by their order would be noticed.
ArchiveIndex two_members() {
    ArchiveIndex index;
    index.recognised = true;
    index.format = "zip";
    index.members.push_back({"DISK1", true, 0, false, 0644, 0});
    index.members.push_back({"DISK1/_.QX1", false, 210128, true, 0444, 3});
    return index;
}

TEST(SharedIndex, AnIndexReadsBackAsWritten) {
    const std::optional<ArchiveIndex> back = decode_archive_index(encode_archive_index(two_members()));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->format, "zip");
    ASSERT_EQ(back->members.size(), 2u);
    const ArchiveMember& file = back->members[1];
    EXPECT_EQ(file.path, "DISK1/_.QX1");
    EXPECT_FALSE(file.directory);
    EXPECT_EQ(file.size, 210128u);
    EXPECT_TRUE(file.size_known);
    EXPECT_EQ(file.mode, 0444u);
    EXPECT_EQ(file.position, 3u);
    EXPECT_TRUE(back->members[0].directory);
}

TEST(SharedIndex, BytesThatAreNoSoundIndexReadAsNone) {
    const std::vector<uint8_t> good = encode_archive_index(two_members());
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    std::vector<Case> cases;
    // The cuts leave nothing, one byte less than the 8-byte magic, about half, and all but the
    // last byte.
    for (const size_t cut : {size_t{0}, size_t{7}, good.size() / 2, good.size() - 1})
        cases.push_back({"cut short", std::vector<uint8_t>(good.begin(), good.begin() + static_cast<long>(cut))});
    std::vector<uint8_t> longer = good;
    longer.push_back(0);
    cases.push_back({"a byte past the end", longer});
    std::vector<uint8_t> magic = good;
    magic[0] ^= 1;
    cases.push_back({"another magic", magic});
    // Changes the sound index before encoding it, so the bytes are complete and only the one value
    // is wrong. This relies on the encoder writing such values without refusing them.
    const auto with = [](auto change) {
        ArchiveIndex index = two_members();
        change(index);
        return encode_archive_index(index);
    };
    // Position 0 is already the directory's, so an equal position counts as out of order too.
    cases.push_back({"members out of order", with([](ArchiveIndex& i) { i.members[1].position = 0; })});
    cases.push_back({"a mode no copy gets", with([](ArchiveIndex& i) { i.members[1].mode = 04755; })});
    cases.push_back({"a member past the limit", with([](ArchiveIndex& i) { i.members[1].size = MEMBER_LIMIT + 1; })});
    cases.push_back({"a member with no name", with([](ArchiveIndex& i) { i.members[1].path.clear(); })});
    // A count far past what the bytes hold.
    std::vector<uint8_t> count = good;
    // This comes to 19 and holds only while the format is the three letters "zip"; another format
    // in two_members would move the count.
    const size_t count_at = 8 + 8 + 3;  // magic, the format's length, "zip"
    count[count_at + 3] = 0x7F;
    cases.push_back({"a count past the limit", count});
    for (const Case& c : cases) EXPECT_FALSE(decode_archive_index(c.bytes)) << c.what;
    // A member at exactly the limit is sound.
    EXPECT_TRUE(decode_archive_index(with([](ArchiveIndex& i) { i.members[1].size = MEMBER_LIMIT; })));
}

}  // namespace
}  // namespace zarn::test
