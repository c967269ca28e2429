// The benchmarks' data of three kinds, the same bytes on every run: text
// (a few words in random order), noise, and program-like data (runs of one
// byte and small tables with noise in their low bits, in turn).
#pragma once

#include <cstddef>
#include <cstdint>
#include <random>
#include <vector>

namespace zarn::bench {

enum DataKind { TEXT = 0, NOISE = 1, PROGRAM = 2 };

inline std::vector<uint8_t> make_data(int kind, size_t size) {
    std::mt19937 rng(42);
    std::vector<uint8_t> out;
    static const char* words[] = {"the ", "lamp ", "marsh ", "errand ", "of ", "Zarn ", "\r\n", "door "};
    while (out.size() < size) {
        switch (kind) {
            case TEXT:
                for (const char* w = words[rng() % 8]; *w != 0; ++w) out.push_back(static_cast<uint8_t>(*w));
                break;
            case NOISE: out.push_back(static_cast<uint8_t>(rng())); break;
            default:  // PROGRAM: runs, tables and noise in turn
                if (rng() % 3 == 0) {
                    out.insert(out.end(), rng() % 64, static_cast<uint8_t>(rng()));
                } else {
                    for (unsigned i = 0; i < 32; ++i) out.push_back(static_cast<uint8_t>((i * 8) ^ (rng() % 4)));
                }
        }
    }
    out.resize(size);
    return out;
}

}  // namespace zarn::bench
