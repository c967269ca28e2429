// Archives made by the packer, in either mode, decode back to their data,
// byte for byte; an input streamed in small reads packs into the same bytes
// as one in memory; the best mode is never larger than the fast one.
#include "tools/packer/lzari_packer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>

#include "tests/support/archive_test_support.h"

namespace zarn::test {
namespace {

// Makes byte buffers from fixed seeds and checks that packing them loses nothing, that failures
// surface and that repetitive data shrinks. The mixed buffers are stitched from the text and noise
// generators, whose seeds are drawn from one outer generator. Round trips go through pack_archive
// and the decoder. The streaming test then uses pack_archive's output as its reference for
// pack_stream, so it shows equal bytes, not that they decode.
std::vector<uint8_t> text_like(size_t size, uint32_t seed) {
    static const char* words[] = {"Zarn ", "errand ", "to ",    "Tallowmarsh ", "the ", "lamp ", "is ",
                                  "lit. ", "\r\n",    "north ", "door ",        "a ",   "key ",  "and "};
    std::mt19937 rng(seed);
    std::vector<uint8_t> out;
    while (out.size() < size) {
        // The modulus has to equal the number of words. The size check inside the loop cuts the
        // last word short, so exactly `size` bytes come out: size 3 with "lamp " drawn gives
        // "lam".
        for (const char* w = words[rng() % 14]; *w != 0 && out.size() < size; ++w)
            out.push_back(static_cast<uint8_t>(*w));
    }
    return out;
}

std::vector<uint8_t> random_bytes(size_t size, uint32_t seed) {
    std::mt19937 rng(seed);
    std::vector<uint8_t> out(size);
    for (auto& b : out) b = static_cast<uint8_t>(rng());
    return out;
}

// Program-like data: runs, tables of small numbers, text and noise in turn.
std::vector<uint8_t> mixed(size_t size) {
    std::mt19937 rng(99);
    std::vector<uint8_t> out;
    while (out.size() < size) {
        // At least 1, so each round adds bytes and the loop ends.
        const size_t n = 1 + rng() % 20000;
        switch (rng() % 4) {
            case 0: out.insert(out.end(), n, static_cast<uint8_t>(rng())); break;
            case 1:
                // Climbs by 4 with a small disturbance every eight entries: 0, 4, .. 28, then 33,
                // 37 (i = 9: 36 ^ 1), wrapping at 256.
                for (size_t i = 0; i < n; ++i) out.push_back(static_cast<uint8_t>((i * 4) ^ (i >> 3)));
                break;
            case 2: {
                const auto t = text_like(n, static_cast<uint32_t>(rng()));
                out.insert(out.end(), t.begin(), t.end());
                break;
            }
            default: {
                const auto r = random_bytes(n, static_cast<uint32_t>(rng()));
                out.insert(out.end(), r.begin(), r.end());
            }
        }
    }
    // The last run may overshoot by thousands of bytes; the unit-boundary cases need the exact
    // size.
    out.resize(size);
    return out;
}

// A few codes far more often than the rest: the code model's total reaches
// its limit again and again.
std::vector<uint8_t> skewed(size_t size) {
    std::mt19937 rng(5);
    std::geometric_distribution<int> g(0.3);
    std::vector<uint8_t> out(size);
    // 37 is odd, so the 256 capped values stay distinct modulo 256: 0, 37, 74, and 7 becomes 259 -
    // 256 = 3. About 30% of the bytes are 0 and 21% are 37.
    for (auto& b : out) b = static_cast<uint8_t>(std::min(g(rng), 255) * 37);
    return out;
}

// Random letters of a small alphabet: few strings of every length.
std::vector<uint8_t> letters(size_t size, const char* alphabet, uint32_t seed) {
    std::mt19937 rng(seed);
    const size_t count = std::strlen(alphabet);
    std::vector<uint8_t> out(size);
    for (auto& b : out) b = static_cast<uint8_t>(alphabet[rng() % count]);
    return out;
}

constexpr PackMode BOTH_MODES[] = {PackMode::fast, PackMode::best};

const char* mode_name(PackMode mode) { return mode == PackMode::fast ? "fast" : "best"; }

TEST(RoundTrip, Corpus) {
    constexpr size_t UNIT = 70 * 4096;
    struct Case {
        std::string name;
        std::vector<uint8_t> data;
    };
    const std::vector<Case> cases = {
        {"empty", {}},
        {"one byte", {0x42}},
        {"one space", {' '}},
        {"two bytes", {0, 0xFF}},
        {"text", text_like(100000, 1)},
        {"long run", std::vector<uint8_t>(300000, 'x')},
        {"run of zeros", std::vector<uint8_t>(70000, 0)},
        {"random", random_bytes(200000, 2)},
        {"mixed, a few MiB", mixed(3 * 1024 * 1024)},
        {"one unit of the bar", mixed(UNIT)},
        {"one unit and a byte", mixed(UNIT + 1)},
        {"skewed, many halvings", skewed(600000)},
        {"period 4096",
         [] {
             auto b = random_bytes(4096, 3);
             auto out = b;
             for (int i = 0; i < 20; ++i) out.insert(out.end(), b.begin(), b.end());
             return out;
         }()},
        {"period 4097",
         [] {
             auto b = random_bytes(4097, 4);
             auto out = b;
             for (int i = 0; i < 20; ++i) out.insert(out.end(), b.begin(), b.end());
             return out;
         }()},
        {"a short text", text_like(378, 10)},
        {"random a and b", letters(300000, "ab", 11)},
        {"random a, b and c", letters(300000, "abc", 12)},
        {"spaces and zeros, as the window starts",
         [] {
             std::vector<uint8_t> out(5000, ' ');
             out.insert(out.end(), 100, 0);
             out.insert(out.end(), 3000, ' ');
             return out;
         }()},
        {"long runs of spaces between words",
         [] {
             std::vector<uint8_t> out;
             for (int i = 0; out.size() < 200000; ++i) {
                 out.insert(out.end(), static_cast<size_t>(i * 37 % 200), ' ');
                 const auto t = text_like(20, static_cast<uint32_t>(i));
                 out.insert(out.end(), t.begin(), t.end());
             }
             return out;
         }()},
    };
    for (const PackMode mode : BOTH_MODES) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(mode_name(mode)) + ", " + c.name);
            const auto archive = pack_archive(c.data, mode);
            ASSERT_GE(archive.size(), 4u);
            EXPECT_EQ(length_from_field(archive.data()), c.data.size());
            for (const DecoderPath path : BOTH_PATHS) {
                const auto result = test::expand_whole(archive, path);
                EXPECT_EQ(result.status, ExpandStatus::ok) << path_name(path);
                EXPECT_TRUE(result.output == c.data) << path_name(path) << ": decoded " << result.output.size()
                                                     << " of " << c.data.size() << " bytes, not equal";
            }
        }
    }
}

// The best mode keeps the smaller of its two streams, so it is never larger
// than the fast mode; where the data repeats itself its own parse is
// smaller outright.
TEST(RoundTrip, BestIsNeverLargerThanFast) {
    struct Case {
        const char* name;
        std::vector<uint8_t> data;
        bool repeats;
    };
    const Case cases[] = {
        {"text", text_like(200000, 13), true},
        {"mixed", mixed(1024 * 1024), true},
        {"random a and b", letters(200000, "ab", 14), true},
        {"skewed", skewed(200000), true},
        {"random bytes", random_bytes(100000, 15), false},
        {"one byte", {7}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto fast = pack_archive(c.data, PackMode::fast);
        const auto best = pack_archive(c.data, PackMode::best);
        EXPECT_LE(best.size(), fast.size());
        if (c.repeats) {
            EXPECT_LT(best.size(), fast.size());
        }
    }
}

// A source that hands out its bytes a few at a time (a varying few), then
// fails when told to.
class TrickleSource : public ByteSource {
public:
    TrickleSource(std::span<const uint8_t> bytes, bool fails_at_end) : rest_(bytes), fails_at_end_(fails_at_end) {}
    long read(std::span<uint8_t> into) override {
        // The failure comes only after all the bytes were handed out, in place of the 0 that marks
        // the end.
        if (rest_.empty()) return fails_at_end_ ? -1 : 0;
        // Reads offer 1, 2, 3, .. 4999 bytes and then start over at 1, capped by the caller's
        // buffer and by what is left.
        const size_t n = std::min({into.size(), rest_.size(), 1 + next_++ % 4999});
        std::copy_n(rest_.begin(), n, into.begin());
        rest_ = rest_.subspan(n);
        return static_cast<long>(n);
    }

private:
    // A view only: the bytes must outlive the source.
    std::span<const uint8_t> rest_;
    bool fails_at_end_;
    size_t next_ = 0;
};

class FailingSink : public ByteSink {
public:
    bool write(std::span<const uint8_t>) override { return false; }
};

// Read in small pieces, across several refills of the input buffer, the
// coded stream is the one packed from memory.
TEST(RoundTrip, StreamedInSmallReadsGivesTheSameArchive) {
    const auto data = mixed(2 * 1024 * 1024 + 12345);
    const auto field = length_field(static_cast<uint32_t>(data.size()));
    {
        TrickleSource source(data, false);
        std::vector<uint8_t> archive(field.begin(), field.end());
        VectorSink sink(archive);
        const PackResult result = pack_stream(source, sink);
        EXPECT_EQ(result.status, PackStatus::ok);
        EXPECT_EQ(result.length, data.size());
        EXPECT_TRUE(archive == pack_archive(data, PackMode::fast));
    }
    {
        // Both streams of the best mode; the fast one is the fast mode's.
        TrickleSource source(data, false);
        std::vector<uint8_t> best(field.begin(), field.end());
        std::vector<uint8_t> fast(field.begin(), field.end());
        VectorSink best_sink(best);
        VectorSink fast_sink(fast);
        const PackResult result = pack_stream_best(source, best_sink, fast_sink);
        EXPECT_EQ(result.status, PackStatus::ok);
        EXPECT_EQ(result.length, data.size());
        EXPECT_EQ(result.keep, PackMode::best);
        EXPECT_TRUE(fast == pack_archive(data, PackMode::fast));
        EXPECT_TRUE(best == pack_archive(data, PackMode::best));
    }
}

TEST(RoundTrip, ReadAndWriteFailuresAreReported) {
    const auto data = text_like(300000, 6);
    TrickleSource failing(data, true);
    std::vector<uint8_t> out;
    VectorSink sink(out);
    EXPECT_EQ(pack_stream(failing, sink).status, PackStatus::read_failed);
    MemorySource source(data);
    FailingSink full;
    EXPECT_EQ(pack_stream(source, full).status, PackStatus::write_failed);

    // The best mode, its source failing, or either of its sinks.
    TrickleSource failing_again(data, true);
    std::vector<uint8_t> other;
    VectorSink other_sink(other);
    EXPECT_EQ(pack_stream_best(failing_again, sink, other_sink).status, PackStatus::read_failed);
    MemorySource again(data);
    EXPECT_EQ(pack_stream_best(again, full, other_sink).status, PackStatus::write_failed);
    MemorySource once_more(data);
    EXPECT_EQ(pack_stream_best(once_more, other_sink, full).status, PackStatus::write_failed);
}

TEST(RoundTrip, RepetitiveDataShrinks) {
    const auto text = text_like(200000, 8);
    // Below 66,666 bytes for 200,000 of text.
    EXPECT_LT(pack_archive(text).size(), text.size() / 3);
    const std::vector<uint8_t> run(100000, 'x');
    EXPECT_LT(pack_archive(run).size(), 4000u);
    // Incompressible data grows only a little.
    const auto noise = random_bytes(100000, 9);
    // Allows 2% growth: 102,000 bytes for 100,000.
    EXPECT_LT(pack_archive(noise).size(), noise.size() + noise.size() / 50);
}

}  // namespace
}  // namespace zarn::test
