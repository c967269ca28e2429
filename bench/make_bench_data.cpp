// make_bench_data KIND MIB OUTPUT: writes MIB MiB of the benchmarks' data of
// KIND (text, noise, program, english, ab or abc) to OUTPUT, for timing and
// counting the whole expando process on it (pack it with lzari_pack first)
// and the whole lzari_pack process.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "bench/bench_data.h"

int main(int argc, char* argv[]) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: make_bench_data text|noise|program|english|ab|abc MIB OUTPUT\n");
        return 2;
    }
    const char* kinds[] = {"text", "noise", "program", "english", "ab", "abc"};
    int kind = -1;
    for (int k = 0; k < 6; ++k) {
        if (std::strcmp(argv[1], kinds[k]) == 0) kind = k;
    }
    const long mib = std::strtol(argv[2], nullptr, 10);
    if (kind < 0 || mib <= 0 || mib > 1024) {
        std::fprintf(stderr, "make_bench_data: unknown kind or size\n");
        return 2;
    }
    const auto data = zarn::bench::make_data(kind, static_cast<size_t>(mib) << 20);
    std::FILE* out = std::fopen(argv[3], "wb");
    if (out == nullptr || std::fwrite(data.data(), 1, data.size(), out) != data.size() || std::fclose(out) != 0) {
        std::fprintf(stderr, "make_bench_data: cannot write %s\n", argv[3]);
        return 1;
    }
    return 0;
}
