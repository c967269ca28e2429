#include "tools/packer/symbol_encoder.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace zarn::test {
namespace {

// Three literals or a 3-byte match, as the models stand: a fresh model
// weighs every code alike, so a match codes shorter even at the farthest
// offset; once a byte is common, three of it code shorter than any match,
// while three bytes of which two are still rare do not.
TEST(SymbolEncoder, ThreeLiteralsOrAThreeByteMatch) {
    struct Case {
        const char* what;
        int trained_a;  // literals 'a' coded first
        const char* bytes;
        int offset;
        bool literals;
    };
    const Case cases[] = {
        {"fresh model, nearest offset", 0, "abc", 0, false},
        {"fresh model, farthest offset", 0, "abc", 4095, false},
        {"common byte, nearest offset", 3000, "aaa", 0, true},
        {"common byte, farthest offset", 3000, "aaa", 4095, true},
        {"one common byte of three", 3000, "abc", 0, false},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> out;
        VectorSink sink(out);
        const auto encoder = std::make_unique<SymbolEncoder>(sink);
        for (int i = 0; i < c.trained_a; ++i) encoder->put_literal('a');
        const auto* bytes = reinterpret_cast<const uint8_t*>(c.bytes);
        EXPECT_EQ(encoder->literals_code_shorter(bytes, c.offset), c.literals) << c.what;
    }
}

}  // namespace
}  // namespace zarn::test
