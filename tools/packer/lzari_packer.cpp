#include "tools/packer/lzari_packer.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "archive/coder_constants.h"
#include "base/to_index.h"
#include "tools/packer/match_finder.h"
#include "tools/packer/symbol_encoder.h"

namespace zarn {

std::array<uint8_t, 4> length_field(uint32_t length) {
    return {static_cast<uint8_t>(length), static_cast<uint8_t>(length >> 8), static_cast<uint8_t>(length >> 16),
            static_cast<uint8_t>(length >> 24)};
}

namespace {

// Bytes read from the source at a time; the buffer also keeps the window
// before them.
constexpr int READ_SIZE = 1 << 20;
constexpr int BUFFER_SIZE = WINDOW_SIZE + READ_SIZE;
// Matches this long or longer are taken without looking at the next byte:
// a match two longer there would gain little for the search it costs.
constexpr int LOOKAHEAD_BELOW = 16;

// The packer's whole state, allocated once: the input buffer, the match
// finder over it and the encoder with its output buffer.
//
// The buffer holds the window's bytes, oldest first, then the bytes not yet
// coded. It starts with the window as the decoder starts it (indexes 4036 to
// 4095, then 0 to 4035), so the first data byte is at WINDOW_SIZE.
class Packer {
public:
    explicit Packer(ByteSource& source, ByteSink& sink) : source_(source), finder_(buffer_), encoder_(sink) {
        const auto window = initial_window();
        for (int age = 0; age < WINDOW_SIZE; ++age)
            buffer_[to_index(age)] = window[to_index((WINDOW_START + age) & WINDOW_MASK)];
        end_ = WINDOW_SIZE;
    }

    PackResult run();

private:
    // Makes sure the bytes from `p` up to MAX_MATCH past p + 1 are in the
    // buffer (the longest match at p and at the byte after it), or all that
    // the source has left; p moves when the buffer does.
    // False on a read error.
    bool fill(int& p);
    void add_up_to(int p);  // puts positions up to p - 1 in the finder
    Match usable_match(int p);

    ByteSource& source_;
    std::array<uint8_t, BUFFER_SIZE> buffer_{};
    int end_ = 0;    // bytes in the buffer
    int added_ = 0;  // positions below this are in the finder
    bool source_ended_ = false;
    uint64_t coded_ = 0;  // data bytes coded so far
    MatchFinder finder_;
    SymbolEncoder encoder_;
};

bool Packer::fill(int& p) {
    while (!source_ended_ && end_ - p < MAX_MATCH + 1) {
        if (end_ == BUFFER_SIZE) {
            // Keep the window and what is not coded yet; the rest goes.
            const int shift = p - WINDOW_SIZE;
            std::memmove(buffer_.data(), buffer_.data() + shift, static_cast<size_t>(end_ - shift));
            end_ -= shift;
            added_ -= shift;
            p -= shift;
            finder_.slide(shift);
        }
        const long n = source_.read(std::span(buffer_).subspan(static_cast<size_t>(end_)));
        if (n < 0) return false;
        if (n == 0) source_ended_ = true;
        end_ += static_cast<int>(n);
    }
    return true;
}

void Packer::add_up_to(int p) {
    // A position needs its first three bytes in the buffer to be hashed;
    // nearer the end no match of three bytes can start anyway.
    const int last = std::min(p, end_ - 2);
    for (; added_ < last; ++added_) finder_.insert(added_);
    added_ = std::max(added_, p);
}

// The match at p, or none when its three bytes code shorter as literals.
Match Packer::usable_match(int p) {
    const int limit = std::min(MAX_MATCH, end_ - p);
    const Match match = finder_.longest(p, limit);
    if (match.length == MIN_MATCH && encoder_.literals_code_shorter(&buffer_[to_index(p)], p - match.position - 1)) {
        return Match{};
    }
    return match;
}

PackResult Packer::run() {
    int p = WINDOW_SIZE;
    // The match already found for p, when the last step looked ahead to it.
    bool have_next = false;
    Match next;
    for (;;) {
        const int before = p;
        if (!fill(p)) return {PackStatus::read_failed, coded_};
        if (have_next) next.position -= before - p;  // the bytes moved down with p
        if (p == end_) break;
        add_up_to(p);
        const Match match = have_next ? next : usable_match(p);
        have_next = false;
        if (match.length < MIN_MATCH) {
            encoder_.put_literal(buffer_[to_index(p)]);
            ++p;
            ++coded_;
            continue;
        }
        // One step of lookahead: a match at the next byte longer by two or
        // more is worth a literal first (longer by one, it gains too little
        // for the literal it costs).
        if (match.length < LOOKAHEAD_BELOW && p + 1 < end_) {
            add_up_to(p + 1);
            const Match ahead = usable_match(p + 1);
            if (ahead.length > match.length + 1) {
                encoder_.put_literal(buffer_[to_index(p)]);
                ++p;
                ++coded_;
                next = ahead;
                have_next = true;
                continue;
            }
        }
        encoder_.put_match(match.length, p - match.position - 1);
        p += match.length;
        coded_ += static_cast<uint64_t>(match.length);
    }
    // An empty input has an empty stream: the decoder reads none of it.
    if (coded_ > 0 && !encoder_.finish()) return {PackStatus::write_failed, coded_};
    return {PackStatus::ok, coded_};
}

}  // namespace

PackResult pack_stream(ByteSource& source, ByteSink& sink) {
    const auto packer = std::make_unique<Packer>(source, sink);  // large: not on the stack
    return packer->run();
}

std::vector<uint8_t> pack_archive(std::span<const uint8_t> data) {
    const auto field = length_field(static_cast<uint32_t>(data.size()));
    std::vector<uint8_t> out(field.begin(), field.end());
    if (data.empty()) return out;
    out.reserve(data.size() / 2 + 64);
    MemorySource source(data);
    VectorSink sink(out);
    pack_stream(source, sink);
    return out;
}

}  // namespace zarn
