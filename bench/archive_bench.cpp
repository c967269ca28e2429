// Speed of expanding and packing archives of a few kinds of data, in memory
// (the output goes to /dev/null through a buffered stream, as in expando).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <random>
#include <vector>

#include "archive/archive_decoder.h"
#include "tools/packer/lzari_packer.h"

namespace {

std::vector<uint8_t> make_data(int kind, size_t size) {
    std::mt19937 rng(42);
    std::vector<uint8_t> out;
    static const char* words[] = {"the ", "lamp ", "marsh ", "errand ", "of ", "Zarn ", "\r\n", "door "};
    while (out.size() < size) {
        switch (kind) {
        case 0:   // text
            for (const char* w = words[rng() % 8]; *w != 0; ++w) out.push_back(*w);
            break;
        case 1:   // noise
            out.push_back(static_cast<uint8_t>(rng()));
            break;
        default:  // program-like: runs, tables and noise in turn
            if (rng() % 3 == 0) {
                out.insert(out.end(), rng() % 64, static_cast<uint8_t>(rng()));
            } else {
                for (int i = 0; i < 32; ++i) out.push_back(static_cast<uint8_t>((i * 8) ^ (rng() % 4)));
            }
        }
    }
    out.resize(size);
    return out;
}

void BM_Expand(benchmark::State& state) {
    const auto data = make_data(static_cast<int>(state.range(0)), 4 << 20);
    const auto archive = zarn::pack_archive(data);
    std::FILE* out = std::fopen("/dev/null", "wb");
    for (auto _ : state) {
        std::FILE* in = fmemopen(const_cast<uint8_t*>(archive.data() + 4), archive.size() - 4, "rb");
        const auto status = zarn::expand_archive(in, out, static_cast<uint32_t>(data.size()),
                                                 [](void*, uint32_t) {}, nullptr);
        benchmark::DoNotOptimize(status);
        std::fclose(in);
    }
    std::fclose(out);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(data.size()));
}
BENCHMARK(BM_Expand)->Arg(0)->Arg(1)->Arg(2)->ArgName("text0_noise1_program2")->Unit(benchmark::kMillisecond);

void BM_Pack(benchmark::State& state) {
    const auto data = make_data(static_cast<int>(state.range(0)), 4 << 20);
    for (auto _ : state) benchmark::DoNotOptimize(zarn::pack_archive(data));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(data.size()));
}
BENCHMARK(BM_Pack)->Arg(0)->Arg(1)->Arg(2)->ArgName("text0_noise1_program2")->Unit(benchmark::kMillisecond);

}  // namespace
