#include "archive/archive_decoder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "archive/detail/decoder_engine.h"
#include "archive/detail/plain_decoder.h"
#include "tests/support/archive_test_support.h"
#include "tools/packer/lzari_packer.h"
#include "tools/packer/symbol_encoder.h"

namespace zarn::test {
namespace {

TEST(Decoder, TheLengthFieldIsLittleEndian) {
    struct Case {
        uint8_t field[4];
        uint32_t length;
    };
    const Case cases[] = {
        {{0x00, 0x00, 0x00, 0x00}, 0},
        {{0x01, 0x02, 0x03, 0x04}, 0x04030201},
        {{0x00, 0x00, 0x00, 0x80}, 0x80000000},
        {{0xFF, 0xFF, 0xFF, 0xFF}, 0xFFFFFFFF},
    };
    for (const Case& c : cases) EXPECT_EQ(length_from_field(c.field), c.length) << c.length;
}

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
    EXPECT_EQ(decoder.target(), 0x1FFFFu);
    EXPECT_EQ(decoder.bits.bytes_past_end(), 3u);
    std::fclose(in);

    for (DecoderPath path : BOTH_PATHS) {
        // Every key is the total - 1, which rank 1 (the byte 0) holds each
        // time: ones in the stream and ones past its end decode alike.
        const auto result = expand_stream(std::vector<uint8_t>(16, 0xFF), 5, path);
        EXPECT_EQ(result.status, ExpandStatus::ok) << path_name(path);
        EXPECT_EQ(result.output, std::vector<uint8_t>(5, 0)) << path_name(path);
        EXPECT_EQ(result.ticks, (std::vector<uint32_t>{1, 2, 3, 4, 5})) << path_name(path);

        // With no stream at all the first byte 0 needs a 4th byte past the
        // end, and nothing is written.
        const auto empty = expand_stream({}, 5, path);
        EXPECT_EQ(empty.status, ExpandStatus::damaged) << path_name(path);
        EXPECT_TRUE(empty.output.empty()) << path_name(path);
        EXPECT_TRUE(empty.ticks.empty()) << path_name(path);
    }
}

TEST(Decoder, ZeroBitsGiveTheLongestMatchOfTheInitialZeros) {
    const std::vector<uint8_t> zeros(16, 0);
    std::FILE* in = test::stream_of(zeros);
    ArchiveDecoder decoder(in);
    decoder.start_decoding();
    EXPECT_EQ(decoder.target(), 0u);
    decoder.codes.reset();
    decoder.offsets.reset();
    EXPECT_EQ(decoder.decode_code(), 313);
    EXPECT_EQ(decoder.lower, 0u);
    EXPECT_EQ(decoder.upper, 417u * 256);
    EXPECT_EQ(decoder.bits.bits_taken(), 25u);  // 17 start bits and eight doublings
    EXPECT_EQ(decoder.bits.bytes_fetched(), 4u);
    EXPECT_EQ(decoder.decode_offset(), 4095);
    std::fclose(in);

    // Shorter runs of zeros end before the match does, and the ones read
    // past the end change its offset: from two bytes (three past the end)
    // it comes from the initial spaces; one byte would need a 4th past the
    // end, and nothing is written.
    struct Case {
        size_t zero_bytes;
        uint32_t length;
        ExpandStatus status;
        std::vector<uint8_t> output;
    };
    const Case cases[] = {
        {16, 60, ExpandStatus::ok, std::vector<uint8_t>(60, 0)},
        {16, 3, ExpandStatus::ok, std::vector<uint8_t>(60, 0)},
        {2, 60, ExpandStatus::ok, std::vector<uint8_t>(60, ' ')},
        {1, 3, ExpandStatus::damaged, {}},
    };
    for (DecoderPath path : BOTH_PATHS) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::to_string(c.zero_bytes) + " zero bytes, length " + std::to_string(c.length) + ", " +
                         path_name(path));
            const auto result = expand_stream(std::vector<uint8_t>(c.zero_bytes, 0), c.length, path);
            EXPECT_EQ(result.status, c.status);
            EXPECT_EQ(result.output, c.output);
            EXPECT_EQ(result.ticks, c.output.empty() ? std::vector<uint32_t>{} : std::vector<uint32_t>{60});
        }
    }
}

struct Literal {
    uint8_t byte;
};
struct Copy {
    int length;
    int offset;
};
using Symbol = std::variant<Literal, Copy>;

std::vector<uint8_t> code_symbols(const std::vector<Symbol>& symbols) {
    std::vector<uint8_t> stream;
    VectorSink sink(stream);
    SymbolEncoder encoder(sink);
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
    for (DecoderPath path : BOTH_PATHS) {
        for (const auto& c : cases) {
            const auto result = expand_stream(code_symbols(c.symbols), static_cast<uint32_t>(c.expected.size()), path);
            EXPECT_EQ(result.status, ExpandStatus::ok) << c.name << " " << path_name(path);
            EXPECT_EQ(result.output, c.expected) << c.name << " " << path_name(path);
            EXPECT_EQ(result.ticks.size(), c.symbols.size()) << c.name << " " << path_name(path);
        }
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
    for (DecoderPath path : BOTH_PATHS) {
        const auto result = expand_stream(code_symbols(symbols), static_cast<uint32_t>(expected.size()), path);
        EXPECT_EQ(result.output, expected) << path_name(path);
    }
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
        for (const char* w = words[(state >> 16) % 8]; *w != 0 && out.size() < size; ++w)
            out.push_back(static_cast<uint8_t>(*w));
    }
    return out;
}

// The decoder looks up to 17 bits ahead, so it may read a byte or two after
// a sound stream; whatever they hold, the output is the same.
TEST(Decoder, BytesAfterTheStreamDoNotChangeTheOutput) {
    const auto data = sample_text(20000);
    const auto archive = pack_archive(data);
    const size_t stream_size = archive.size() - 4;
    for (const uint8_t junk : {uint8_t{0x00}, uint8_t{0x5A}, uint8_t{0xFF}}) {
        auto padded = archive;
        padded.insert(padded.end(), 100, junk);
        const auto result = expand_whole(padded);
        EXPECT_EQ(result.output, data) << "junk " << int{junk};
        EXPECT_LE(result.stream_position, static_cast<long>(stream_size + 3)) << "junk " << int{junk};
    }
}

// Cut short by a few bytes, a stream decodes exactly as it did under the
// old allowance of 64 bytes past the end as long as no symbol needs more
// than 3; once one needs a 4th it is damaged, and what came before it is
// written. Both paths decode as the plain decoder under the same rule.
TEST(Decoder, AStreamCutShortIsDamagedOnceASymbolNeedsAFourthBytePastTheEnd) {
    const auto data = sample_text(20000);
    const auto archive = pack_archive(data);
    const auto stream = std::span(archive).subspan(4);
    const auto length = static_cast<uint32_t>(data.size());
    bool saw_exactly_three = false;
    bool saw_damaged = false;
    for (size_t cut = 0; cut <= 8; ++cut) {
        const auto shorter = stream.first(stream.size() - cut);
        const auto before = plain_expand(shorter, length, 64);
        const auto expected = plain_expand(shorter, length);
        ASSERT_EQ(before.status, ExpandStatus::ok) << "cut " << cut;
        if (before.most_past_end <= MAX_BYTES_PAST_END) {
            EXPECT_EQ(expected.status, ExpandStatus::ok) << "cut " << cut;
            EXPECT_TRUE(expected.output == before.output) << "cut " << cut;
            EXPECT_GE(expected.output.size(), data.size()) << "cut " << cut;
            EXPECT_LE(expected.output.size(), data.size() + 59) << "cut " << cut;
            saw_exactly_three = saw_exactly_three || before.most_past_end == MAX_BYTES_PAST_END;
        } else {
            EXPECT_EQ(expected.status, ExpandStatus::damaged) << "cut " << cut;
            EXPECT_LT(expected.output.size(), before.output.size()) << "cut " << cut;
            EXPECT_TRUE(std::equal(expected.output.begin(), expected.output.end(), before.output.begin()))
                << "cut " << cut;
            saw_damaged = true;
        }
        for (DecoderPath path : BOTH_PATHS) {
            const auto result = expand_stream(shorter, length, path);
            EXPECT_EQ(result.status, expected.status) << "cut " << cut << " " << path_name(path);
            EXPECT_TRUE(result.output == expected.output) << "cut " << cut << " " << path_name(path);
            EXPECT_TRUE(result.ticks == expected.ticks) << "cut " << cut << " " << path_name(path);
        }
    }
    EXPECT_TRUE(saw_exactly_three);
    EXPECT_TRUE(saw_damaged);
}

TEST(Decoder, AStreamThatEndsLongBeforeTheLengthIsDamaged) {
    const auto data = sample_text(200000);
    auto archive = pack_archive(data);
    archive.resize(archive.size() / 2);
    for (DecoderPath path : BOTH_PATHS) {
        const auto result = expand_whole(archive, path);
        EXPECT_EQ(result.status, ExpandStatus::damaged);
        EXPECT_LT(result.output.size(), data.size());

        // A length field with no stream at all: the ones run out the allowance.
        EXPECT_EQ(expand_stream({}, 1000000, path).status, ExpandStatus::damaged);
    }
}

TEST(Decoder, AFailingOutputIsReported) {
    const auto data = sample_text(50000);
    const auto archive = pack_archive(data);
    for (DecoderPath path : BOTH_PATHS) {
        std::FILE* in = test::stream_of(std::span(archive).subspan(4));
        std::FILE* out = std::fopen("/dev/full", "wb");
        ASSERT_NE(out, nullptr);
        std::setvbuf(out, nullptr, _IONBF, 0);
        EXPECT_EQ(expand_archive(in, out, static_cast<uint32_t>(data.size()), NO_PROGRESS_WATCH, path),
                  ExpandStatus::write_failed);
        std::fclose(out);
        std::fclose(in);
    }
}

// Data of a few kinds: text, noise, runs of one byte, short repeats close
// by, and a mixture longer than the decoder's output block.
std::vector<uint8_t> sample_kind(int kind, size_t size, uint32_t seed) {
    std::vector<uint8_t> out;
    uint32_t state = seed;
    auto next = [&state] {
        state = state * 1664525 + 1013904223;
        return state >> 8;
    };
    while (out.size() < size) {
        const int k = kind == 4 ? static_cast<int>(next() % 4) : kind;
        switch (k) {
            case 0: {
                const auto text = sample_text(64 + next() % 256);
                out.insert(out.end(), text.begin(), text.end());
                break;
            }
            case 1:
                for (int i = 0; i < 200; ++i) out.push_back(static_cast<uint8_t>(next()));
                break;
            case 2: out.insert(out.end(), 1 + next() % 300, static_cast<uint8_t>(next())); break;
            default: {
                const size_t period = 1 + next() % 20;
                for (size_t i = 0; i < 100; ++i)
                    out.push_back(static_cast<uint8_t>(i % period * 13 + (next() % 8 == 0)));
            }
        }
    }
    out.resize(size);
    return out;
}

struct DataCase {
    const char* name;
    int kind;
    size_t size;
};

const DataCase DATA_CASES[] = {
    {"one byte", 0, 1},
    {"text", 0, 100000},
    {"noise", 1, 60000},
    {"runs", 2, 200000},
    {"near repeats", 3, 100000},
    {"mixed, past two output blocks", 4, 700000},
    // The end of the length and the end of an output block at once, and a
    // byte either side of it.
    {"mixed, one output block less a byte", 4, 256 * 1024 - 1},
    {"mixed, exactly one output block", 4, 256 * 1024},
    {"mixed, one output block and a byte", 4, 256 * 1024 + 1},
};

// Packed archives decode on both paths to the data, with the plain
// decoder's ticks, and leave the archive where the plain decoder's byte
// reads would have; and no packed stream needs more than 3 bytes past its
// end.
TEST(Decoder, PackedArchivesDecodeAsThePlainDecoderDoes) {
    for (const DataCase& c : DATA_CASES) {
        const auto data = sample_kind(c.kind, c.size, 99);
        const auto archive = pack_archive(data);
        const auto stream = std::span(archive).subspan(4);
        PlainDecoder plain(stream, MAX_BYTES_PAST_END);
        const auto expected = plain.expand(static_cast<uint32_t>(data.size()));
        ASSERT_EQ(expected.status, ExpandStatus::ok) << c.name;
        ASSERT_EQ(expected.output, data) << c.name;
        EXPECT_LE(expected.most_past_end, MAX_BYTES_PAST_END) << c.name;
        const auto position = static_cast<long>(std::min(plain.bytes_fetched(), stream.size()));
        for (DecoderPath path : BOTH_PATHS) {
            const auto result = expand_whole(archive, path);
            EXPECT_EQ(result.status, ExpandStatus::ok) << c.name << " " << path_name(path);
            EXPECT_TRUE(result.output == data) << c.name << " " << path_name(path);
            EXPECT_TRUE(result.ticks == expected.ticks) << c.name << " " << path_name(path);
            EXPECT_EQ(result.stream_position, position) << c.name << " " << path_name(path);
        }
    }
}

// The watch is called only for the first symbol whose count passes its
// threshold, and the threshold it returns is the next one: on a packed
// archive, the calls are the plain decoder's ticks that pass each threshold
// in turn, none before the first threshold of 3000.
TEST(Decoder, TheWatchIsCalledOnlyWhenTheCountPassesItsThreshold) {
    const auto data = sample_kind(4, 300000, 7);
    const auto archive = pack_archive(data);
    const auto plain = PlainDecoder(std::span(archive).subspan(4), MAX_BYTES_PAST_END).expand(300000);
    ASSERT_EQ(plain.output, data);
    constexpr uint64_t GAP = 5000;
    std::vector<uint32_t> expected;
    uint64_t next = 3000;
    for (const uint32_t count : plain.ticks) {
        if (count <= next) continue;
        expected.push_back(count);
        next = count + GAP;
    }
    ASSERT_GT(expected.size(), 50u);
    for (DecoderPath path : BOTH_PATHS) {
        std::vector<uint32_t> calls;
        const ProgressWatch watch{3000,
                                  [](void* context, uint32_t count) -> uint64_t {
                                      static_cast<std::vector<uint32_t>*>(context)->push_back(count);
                                      return count + GAP;
                                  },
                                  &calls};
        std::FILE* in = stream_of(std::span(archive).subspan(4));
        char* bytes = nullptr;
        size_t size = 0;
        std::FILE* out = open_memstream(&bytes, &size);
        ASSERT_NE(out, nullptr);
        EXPECT_EQ(expand_archive(in, out, static_cast<uint32_t>(data.size()), watch, path), ExpandStatus::ok);
        std::fclose(out);
        std::fclose(in);
        EXPECT_TRUE(std::vector<uint8_t>(bytes, bytes + size) == data) << path_name(path);
        std::free(bytes);
        EXPECT_TRUE(calls == expected) << path_name(path);
    }
}

// Streams of any bytes (so models and intervals in states a packer would
// not lead to, and streams that end early) decode as the plain decoder
// decodes them: the same bytes, ticks and status, and the same place left
// in the archive.
TEST(Decoder, ArbitraryStreamsDecodeAsThePlainDecoderDoes) {
    uint32_t state = 5;
    auto next = [&state] {
        state = state * 1103515245 + 12345;
        return state >> 16;
    };
    int damaged = 0;
    for (int round = 0; round < 300; ++round) {
        std::vector<uint8_t> stream(next() % 3000);
        const uint32_t bias = next() % 4;  // some streams mostly ones or zeros
        for (auto& b : stream) {
            b = static_cast<uint8_t>(next());
            if (bias == 1) b |= static_cast<uint8_t>(next());
            if (bias == 2) b &= static_cast<uint8_t>(next());
        }
        const uint32_t length = next() % 40000;
        PlainDecoder plain(stream, MAX_BYTES_PAST_END);
        const auto expected = plain.expand(length);
        damaged += expected.status == ExpandStatus::damaged ? 1 : 0;
        const auto position = static_cast<long>(std::min(plain.bytes_fetched(), stream.size()));
        for (DecoderPath path : BOTH_PATHS) {
            const auto result = expand_stream(stream, length, path);
            ASSERT_EQ(result.status, expected.status) << "round " << round << " " << path_name(path);
            ASSERT_TRUE(result.output == expected.output) << "round " << round << " " << path_name(path);
            ASSERT_TRUE(result.ticks == expected.ticks) << "round " << round << " " << path_name(path);
            ASSERT_EQ(result.stream_position, position) << "round " << round << " " << path_name(path);
        }
    }
    EXPECT_GT(damaged, 10);
    EXPECT_LT(damaged, 290);
}

}  // namespace
}  // namespace zarn::test
