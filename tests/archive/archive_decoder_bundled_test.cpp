// The archive bundled with the demo was made once and is kept as it is: it
// must go on decoding to the text beside it, whatever changes in the decoder.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "tests/support/archive_test_support.h"

namespace zarn::test {
namespace {

std::vector<uint8_t> read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(BundledArchive, DecodesToItsText) {
    const auto archive = read_file(ZARN_DEMO_DIR "/readme.qx");
    const auto text = read_file(ZARN_DEMO_DIR "/readme.txt");
    ASSERT_GT(archive.size(), 4u);
    ASSERT_FALSE(text.empty());
    const auto result = test::expand_whole(archive);
    EXPECT_EQ(result.status, ExpandStatus::ok);
    EXPECT_EQ(result.output, text);
}

}  // namespace
}  // namespace zarn::test
