#include "archive/archive_decoder.h"

#include <gtest/gtest.h>

#include <string>
#include <variant>

#include "tests/support/archive_test_support.h"
#include "tools/packer/lzari_packer.h"
#include "tools/packer/symbol_encoder.h"

namespace zarn::test {
namespace {

TEST(Decoder, LengthZeroReadsNothing) {
    const std::vector<uint8_t> stream(32, 0xA5);
    const auto result = expand_stream(stream, 0);
    EXPECT_EQ(result.status, ExpandStatus::ok);
    EXPECT_TRUE(result.output.empty());
    EXPECT_TRUE(result.ticks.empty());
    EXPECT_EQ(result.stream_position, 0);
}

TEST(Decoder, AnEmptyStreamReadsAsOnes) {
    std::FILE* in = test::stream_of({});
    ArchiveDecoder decoder(in);
    decoder.start_decoding();
    EXPECT_EQ(decoder.target, 0x1FFFFu);
    std::fclose(in);

    // Every key is the total - 1, which rank 1 (the byte 0) holds each time.
    const auto result = expand_stream({}, 5);
    EXPECT_EQ(result.status, ExpandStatus::ok);
    EXPECT_EQ(result.output, std::vector<uint8_t>(5, 0));
    EXPECT_EQ(result.ticks, (std::vector<uint32_t>{1, 2, 3, 4, 5}));
}

TEST(Decoder, ZeroBitsGiveTheLongestMatchOfTheInitialZeros) {
    const std::vector<uint8_t> zeros(16, 0);
    std::FILE* in = test::stream_of(zeros);
    ArchiveDecoder decoder(in);
    decoder.start_decoding();
    EXPECT_EQ(decoder.target, 0u);
    decoder.codes.reset();
    decoder.offsets.reset();
    EXPECT_EQ(decoder.decode_code(), 313);
    EXPECT_EQ(decoder.lower, 0u);
    EXPECT_EQ(decoder.upper, 417u * 256);
    EXPECT_EQ(std::ftell(in), 4);   // 17 start bits and eight doublings
    EXPECT_EQ(decoder.decode_offset(), 4095);
    std::fclose(in);

    for (uint32_t length : {60u, 3u}) {
        const auto result = expand_stream(zeros, length);
        EXPECT_EQ(result.status, ExpandStatus::ok);
        EXPECT_EQ(result.output, std::vector<uint8_t>(60, 0)) << "length " << length;
        EXPECT_EQ(result.ticks, std::vector<uint32_t>{60});
    }
}

struct Literal { uint8_t byte; };
struct Copy { int length; int offset; };
using Symbol = std::variant<Literal, Copy>;

std::vector<uint8_t> code_symbols(const std::vector<Symbol>& symbols) {
    std::vector<uint8_t> stream;
    SymbolEncoder encoder(stream);
    for (const auto& s : symbols) {
        if (const auto* literal = std::get_if<Literal>(&s)) {
            encoder.put_literal(literal->byte);
        } else {
            const auto& copy = std::get<Copy>(s);
            encoder.put_match(copy.length, copy.offset);
        }
    }
    encoder.finish();
    return stream;
}

std::vector<uint8_t> bytes(const std::string& s) { return {s.begin(), s.end()}; }

TEST(Decoder, WindowCopies) {
    struct Case {
        const char* name;
        std::vector<Symbol> symbols;
        std::vector<uint8_t> expected;
    };
    const std::vector<Case> cases = {
        {"offset 0 repeats the last byte", {Literal{'A'}, Copy{5, 0}}, bytes("AAAAAA")},
        {"offset 1 repeats the last two", {Literal{'A'}, Literal{'B'}, Copy{6, 1}}, bytes("ABABABAB")},
        {"longest match overlaps itself", {Literal{'z'}, Copy{60, 0}}, std::vector<uint8_t>(61, 'z')},
        {"the initial spaces", {Copy{10, 100}}, bytes("          ")},
        {"the space just before the first byte", {Copy{3, 0}}, bytes("   ")},
        {"the initial zeros", {Copy{3, 4040}}, std::vector<uint8_t>(3, 0)},
        {"from the zeros into the spaces", {Copy{5, 4037}}, {0, 0, ' ', ' ', ' '}},
        {"a literal after a copy", {Copy{3, 4095}, Literal{'q'}}, {0, 0, 0, 'q'}},
    };
    for (const auto& c : cases) {
        const auto result = expand_stream(code_symbols(c.symbols), static_cast<uint32_t>(c.expected.size()));
        EXPECT_EQ(result.status, ExpandStatus::ok) << c.name;
        EXPECT_EQ(result.output, c.expected) << c.name;
        EXPECT_EQ(result.ticks.size(), c.symbols.size()) << c.name;
    }
}

TEST(Decoder, TheFarthestOffsetReachesBackAWholeWindow) {
    std::vector<Symbol> symbols;
    std::vector<uint8_t> expected;
    for (int i = 0; i < 5000; ++i) {
        const auto b = static_cast<uint8_t>(i * 7 + i / 256);
        symbols.push_back(Literal{b});
        expected.push_back(b);
    }
    symbols.push_back(Copy{4, 4095});
    for (int k = 0; k < 4; ++k) expected.push_back(expected[expected.size() - 4096]);
    const auto result = expand_stream(code_symbols(symbols), static_cast<uint32_t>(expected.size()));
    EXPECT_EQ(result.output, expected);
}

TEST(Decoder, AWholeMatchIsWrittenEvenPastTheLength) {
    const auto stream = code_symbols({Literal{'x'}, Copy{60, 0}});
    const auto result = expand_stream(stream, 2);
    EXPECT_EQ(result.output, std::vector<uint8_t>(61, 'x'));
    EXPECT_EQ(result.ticks, (std::vector<uint32_t>{1, 61}));
}

std::vector<uint8_t> sample_text(size_t size) {
    static const char* words[] = {"marsh ", "tallow ", "errand ", "lamp ", "the ", "of ", "zarn ", "\r\n"};
    std::vector<uint8_t> out;
    uint32_t state = 12345;
    while (out.size() < size) {
        state = state * 1103515245 + 12345;
        for (const char* w = words[(state >> 16) % 8]; *w != 0 && out.size() < size; ++w) out.push_back(*w);
    }
    return out;
}

// The decoder looks up to 17 bits ahead, so it may read a byte or two after
// a sound stream; whatever they hold, the output is the same.
TEST(Decoder, BytesAfterTheStreamDoNotChangeTheOutput) {
    const auto data = sample_text(20000);
    const auto archive = pack_archive(data);
    const size_t stream_size = archive.size() - 4;
    for (uint8_t junk : {0x00, 0x5A, 0xFF}) {
        auto padded = archive;
        padded.insert(padded.end(), 100, junk);
        const auto result = expand_whole(padded);
        EXPECT_EQ(result.output, data) << "junk " << int{junk};
        EXPECT_LE(result.stream_position, static_cast<long>(stream_size + 3)) << "junk " << int{junk};
    }
}

TEST(Decoder, AStreamCutShortByAFewBytesStillDecodesToTheLength) {
    const auto data = sample_text(20000);
    for (size_t cut : {1, 2, 8}) {
        auto archive = pack_archive(data);
        archive.resize(archive.size() - cut);
        const auto result = expand_whole(archive);
        EXPECT_EQ(result.status, ExpandStatus::ok) << "cut " << cut;
        EXPECT_GE(result.output.size(), data.size()) << "cut " << cut;
        EXPECT_LE(result.output.size(), data.size() + 59) << "cut " << cut;
    }
}

TEST(Decoder, AStreamThatEndsLongBeforeTheLengthIsDamaged) {
    const auto data = sample_text(200000);
    auto archive = pack_archive(data);
    archive.resize(archive.size() / 2);
    const auto result = expand_whole(archive);
    EXPECT_EQ(result.status, ExpandStatus::damaged);
    EXPECT_LT(result.output.size(), data.size());

    // A length field with no stream at all: the ones run out the allowance.
    EXPECT_EQ(expand_stream({}, 1000000).status, ExpandStatus::damaged);
}

TEST(Decoder, AFailingOutputIsReported) {
    const auto data = sample_text(50000);
    const auto archive = pack_archive(data);
    std::FILE* in = test::stream_of(std::span(archive).subspan(4));
    std::FILE* out = std::fopen("/dev/full", "wb");
    ASSERT_NE(out, nullptr);
    std::setvbuf(out, nullptr, _IONBF, 0);
    EXPECT_EQ(expand_archive(in, out, static_cast<uint32_t>(data.size()), nullptr, nullptr),
              ExpandStatus::write_failed);
    std::fclose(out);
    std::fclose(in);
}

}  // namespace
}  // namespace zarn::test
