// The archive bundled with the demo was made once and is kept as it is: it
// must go on decoding to the text beside it, whatever changes in the decoder.
#include <gtest/gtest.h>

#include "tests/support/archive_test_support.h"
#include "tests/support/test_files.h"

namespace zarn::test {
namespace {

TEST(BundledArchive, DecodesToItsText) {
    const auto archive = read_bytes(ZARN_DEMO_DIR "/readme.qx");
    const auto text = read_bytes(ZARN_DEMO_DIR "/readme.txt");
    ASSERT_TRUE(archive && text);
    ASSERT_GT(archive->size(), 4u);
    ASSERT_FALSE(text->empty());
    const auto result = test::expand_whole(*archive);
    EXPECT_EQ(result.status, ExpandStatus::ok);
    EXPECT_EQ(result.output, *text);
}

}  // namespace
}  // namespace zarn::test
