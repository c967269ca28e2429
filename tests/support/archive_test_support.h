// Helpers for decoder tests: archives held in memory, decoded through real
// stdio streams.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <vector>

#include "archive/archive_decoder.h"

namespace zarn::test {

// A temporary stdio stream holding `bytes`, positioned at `start`.
inline std::FILE* stream_of(std::span<const uint8_t> bytes, long start = 0) {
    std::FILE* f = std::tmpfile();
    if (f == nullptr) std::abort();
    if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fseek(f, start, SEEK_SET);
    return f;
}

struct Expansion {
    ExpandStatus status;
    std::vector<uint8_t> output;
    std::vector<uint32_t> ticks;
    long stream_position;  // where the archive stream was left
};

// Expands `stream` (the coded bytes after the length field) for `length`.
inline Expansion expand_stream(std::span<const uint8_t> stream, uint32_t length,
                               DecoderPath path = DecoderPath::fastest) {
    std::FILE* in = stream_of(stream);
    char* data = nullptr;
    size_t size = 0;
    std::FILE* out = open_memstream(&data, &size);
    if (out == nullptr) std::abort();
    Expansion result{};
    // A watch moved to each count it sees is called after every symbol.
    const ProgressWatch every_symbol{0,
                                     [](void* context, uint32_t count) -> uint64_t {
                                         static_cast<std::vector<uint32_t>*>(context)->push_back(count);
                                         return count;
                                     },
                                     &result.ticks};
    result.status = expand_archive(in, out, length, every_symbol, path);
    result.stream_position = std::ftell(in);
    std::fclose(out);
    std::fclose(in);
    result.output.assign(data, data + size);
    std::free(data);
    return result;
}

// Expands a whole archive, length field included.
inline Expansion expand_whole(std::span<const uint8_t> archive, DecoderPath path = DecoderPath::fastest) {
    return expand_stream(archive.subspan(4), length_from_field(archive.data()), path);
}

// Both implementations, for tests that run each.
inline constexpr DecoderPath BOTH_PATHS[] = {DecoderPath::fastest, DecoderPath::portable};

inline const char* path_name(DecoderPath path) { return path == DecoderPath::fastest ? "fastest" : "portable"; }

}  // namespace zarn::test
