#include "tools/packer/lzari_packer.h"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <memory>

#include "archive/coder_constants.h"
#include "base/to_index.h"
#include "tools/packer/greedy_parser.h"
#include "tools/packer/match_finder.h"
#include "tools/packer/optimal_parser.h"

namespace zarn {

std::array<uint8_t, 4> length_field(uint32_t length) {
    return {static_cast<uint8_t>(length), static_cast<uint8_t>(length >> 8), static_cast<uint8_t>(length >> 16),
            static_cast<uint8_t>(length >> 24)};
}

namespace {

// Positions are added to the match finders a block at a time. The best
// parse's positions from its cursor to the last added fit its ring of
// matches.
constexpr int BLOCK = 2048;
static_assert(OptimalParser::SPAN + BLOCK <= MatchRing::RING);
// Bytes read from the source at a time, at most; the buffer also keeps the
// window before them, and a slide keeps up to a cycle more.
constexpr int READ_SIZE = 1 << 20;
constexpr int BUFFER_SIZE = READ_SIZE + 2 * MatchFinder::CYCLE;
static_assert(BLOCK + MAX_MATCH + 2 * MatchFinder::CYCLE < BUFFER_SIZE);

// What the best mode adds: the price-based parse, its match finder, the
// matches of every length for the positions it is yet to parse, and the next
// position it codes.
struct BestParse {
    BestParse(ByteSink& sink, std::span<const uint8_t> buffer) : parser(sink), finder(buffer) {}
    OptimalParser parser;
    MatchFinder finder;
    MatchRing matches;
    int cursor = WINDOW_SIZE;
};

// The packer's whole state, allocated once: the input buffer, the match
// finder over it and the parses with their encoders and output buffers.
//
// The buffer holds the window's bytes, oldest first, then the bytes not yet
// coded. It starts with the window as the decoder starts it (indexes 4036 to
// 4095, then 0 to 4035), so the first data byte is at WINDOW_SIZE. A short
// input touches no more of it than it fills.
class Packer {
public:
    Packer(ByteSource& source, ByteSink& fast, ByteSink* best)
        : source_(source), greedy_(fast, std::span(buffer_.get(), BUFFER_SIZE), WINDOW_SIZE) {
        const auto window = initial_window();
        for (int age = 0; age < WINDOW_SIZE; ++age)
            buffer_[to_index(age)] = window[to_index((WINDOW_START + age) & WINDOW_MASK)];
        end_ = WINDOW_SIZE;
        if (best != nullptr) best_ = std::make_unique<BestParse>(*best, std::span(buffer_.get(), BUFFER_SIZE));
    }

    PackResult run();

private:
    // Makes sure the next block's bytes and MAX_MATCH past it are in the
    // buffer, or all that the source has left. False on a read error.
    bool fill();
    // Moves the bytes down: those from the window before the first position
    // still to parse on stay.
    void slide();
    // Adds positions added_ .. end - 1 to the best parse's finder, with
    // their matches.
    void add_up_to(int end);

    ByteSource& source_;
    // Not cleared: only the bytes read into it are ever looked at.
    std::unique_ptr<uint8_t[]> buffer_ = std::make_unique_for_overwrite<uint8_t[]>(BUFFER_SIZE);
    int end_ = 0;    // bytes in the buffer
    int added_ = 0;  // positions below this are parsed, or in the best parse's finder
    bool source_ended_ = false;
    uint64_t read_ = 0;  // data bytes read
    GreedyParser greedy_;
    std::unique_ptr<BestParse> best_;
};

bool Packer::fill() {
    while (!source_ended_ && end_ - added_ < BLOCK + MAX_MATCH) {
        if (end_ == BUFFER_SIZE) slide();
        const long n = source_.read(std::span(buffer_.get() + end_, to_index(BUFFER_SIZE - end_)));
        if (n < 0) return false;
        if (n == 0) source_ended_ = true;
        end_ += static_cast<int>(n);
        read_ += static_cast<uint64_t>(n);
    }
    return true;
}

void Packer::slide() {
    // The finders' nodes keep their slots only when the shift is a whole
    // number of cycles.
    const int first = std::min({added_, greedy_.cursor(), best_ ? best_->cursor : added_});
    const int shift = (first - WINDOW_SIZE) / MatchFinder::CYCLE * MatchFinder::CYCLE;
    assert(shift > 0);
    std::memmove(buffer_.get(), buffer_.get() + shift, static_cast<size_t>(end_ - shift));
    end_ -= shift;
    added_ -= shift;
    if (best_) {
        best_->finder.slide(shift);
        best_->matches.slide(shift);
        best_->cursor -= shift;
    }
    greedy_.slide(shift);
}

void Packer::add_up_to(int end) {
    const int start = added_;
    for (int p = start; p < end; ++p) {
        MatchList& list = best_->matches.at(p);
        // A position needs its first three bytes in the buffer to be hashed;
        // nearer the end no match of three bytes can start anyway.
        const int limit = std::min(MAX_MATCH, end_ - p);
        if (limit < MIN_MATCH || same_as_a_nearer_one(p)) {
            list.count = 0;
        } else {
            best_->finder.add(p, limit, list);
        }
    }
}

PackResult Packer::run() {
    for (;;) {
        if (!fill()) return {PackStatus::read_failed, read_};
        const int start = added_;
        // The initial window's positions make a block of their own.
        const int end = start < WINDOW_SIZE ? WINDOW_SIZE : std::min(start + BLOCK, end_);
        const bool at_end = source_ended_ && end == end_;
        greedy_.advance(end, end_, at_end);
        if (best_) {
            add_up_to(end);
            // A span at a time, the last reaching the end; the initial
            // window's positions are not coded.
            int& cursor = best_->cursor;
            while (cursor < end && (at_end || end - cursor >= OptimalParser::SPAN)) {
                const int span_end = std::min(cursor + OptimalParser::SPAN, end);
                cursor =
                    best_->parser.parse(buffer_.get(), cursor, span_end, at_end && span_end == end, best_->matches);
            }
        }
        added_ = end;
        if (at_end) break;
    }
    // An empty input has an empty stream: the decoder reads none of it.
    PackResult result{PackStatus::ok, read_, PackMode::fast};
    if (read_ == 0) return result;
    if (!greedy_.finish()) result.status = PackStatus::write_failed;
    if (best_) {
        if (!best_->parser.finish()) result.status = PackStatus::write_failed;
        if (best_->parser.encoder().written() <= greedy_.encoder().written()) result.keep = PackMode::best;
    }
    return result;
}

}  // namespace

PackResult pack_stream(ByteSource& source, ByteSink& sink) {
    const auto packer = std::make_unique<Packer>(source, sink, nullptr);  // large: not on the stack
    return packer->run();
}

PackResult pack_stream_best(ByteSource& source, ByteSink& best, ByteSink& fast) {
    const auto packer = std::make_unique<Packer>(source, fast, &best);
    return packer->run();
}

std::vector<uint8_t> pack_archive(std::span<const uint8_t> data, PackMode mode) {
    const auto field = length_field(static_cast<uint32_t>(data.size()));
    std::vector<uint8_t> out(field.begin(), field.end());
    if (data.empty()) return out;
    MemorySource source(data);
    if (mode == PackMode::fast) {
        out.reserve(data.size() / 2 + 64);
        VectorSink sink(out);
        pack_stream(source, sink);
        return out;
    }
    std::vector<uint8_t> fast = out;
    VectorSink best_sink(out);
    VectorSink fast_sink(fast);
    const PackResult result = pack_stream_best(source, best_sink, fast_sink);
    return result.keep == PackMode::best ? out : fast;
}

}  // namespace zarn
