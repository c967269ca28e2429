// Speed of expanding and packing archives of a few kinds of data, in memory
// (the output goes to /dev/null through a buffered stream, as in expando).
// Expansion runs on the fastest path, on the portable one, and, as the
// baseline, on the plain decoder of archive/detail (one bit a turn, binary
// searches); each reports MB/s (bytes_per_second) and ns per output byte.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <span>
#include <vector>

#include "archive/archive_decoder.h"
#include "archive/detail/plain_decoder.h"
#include "bench/bench_data.h"
#include "tools/packer/lzari_packer.h"

namespace {

using zarn::bench::make_data;

void report(benchmark::State& state, size_t size) {
    const auto bytes = static_cast<double>(state.iterations()) * static_cast<double>(size);
    state.SetBytesProcessed(static_cast<int64_t>(bytes));
    state.counters["ns_per_byte"] =
        benchmark::Counter(bytes, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// Expands the archive of `data` once per iteration, from memory to
// /dev/null, on `path`, with `watch` checked after every symbol.
void expand_each_iteration(benchmark::State& state, const std::vector<uint8_t>& data, zarn::DecoderPath path,
                           zarn::ProgressWatch watch) {
    const auto archive = zarn::pack_archive(data);
    std::FILE* out = std::fopen("/dev/null", "wb");
    for (auto _ : state) {
        std::FILE* in = fmemopen(const_cast<uint8_t*>(archive.data() + 4), archive.size() - 4, "rb");
        benchmark::DoNotOptimize(zarn::expand_archive(in, out, static_cast<uint32_t>(data.size()), watch, path));
        std::fclose(in);
    }
    std::fclose(out);
    report(state, data.size());
}

// 4 MiB of the kind of data range(0) names, with a watch that, as
// expando's bar on 4 MiB, is called once every 60 KiB and does nothing.
void expand_on(benchmark::State& state, zarn::DecoderPath path) {
    constexpr uint64_t STEP = 60 * 1024;
    const zarn::ProgressWatch watch{STEP, [](void*, uint32_t count) -> uint64_t { return count + STEP; }, nullptr};
    expand_each_iteration(state, make_data(static_cast<int>(state.range(0)), 4 << 20), path, watch);
}

void BM_Expand(benchmark::State& state) { expand_on(state, zarn::DecoderPath::fastest); }
BENCHMARK(BM_Expand)->Arg(0)->Arg(1)->Arg(2)->ArgName("text0_noise1_program2")->Unit(benchmark::kMillisecond);

void BM_ExpandPortable(benchmark::State& state) { expand_on(state, zarn::DecoderPath::portable); }
BENCHMARK(BM_ExpandPortable)->Arg(0)->Arg(1)->Arg(2)->ArgName("text0_noise1_program2")->Unit(benchmark::kMillisecond);

void BM_ExpandPlainBaseline(benchmark::State& state) {
    const auto data = make_data(static_cast<int>(state.range(0)), 4 << 20);
    const auto archive = zarn::pack_archive(data);
    for (auto _ : state) {
        benchmark::DoNotOptimize(zarn::plain_expand(std::span(archive).subspan(4), static_cast<uint32_t>(data.size())));
    }
    report(state, data.size());
}
BENCHMARK(BM_ExpandPlainBaseline)
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->ArgName("text0_noise1_program2")
    ->Unit(benchmark::kMillisecond);

// The cost per byte must not grow with the size: 1, 8 and 50 MiB of the
// program-like data.
void BM_ExpandBySize(benchmark::State& state) {
    expand_each_iteration(state, make_data(2, static_cast<size_t>(state.range(0)) << 20), zarn::DecoderPath::fastest,
                          zarn::NO_PROGRESS_WATCH);
}
BENCHMARK(BM_ExpandBySize)->Arg(1)->Arg(8)->Arg(50)->ArgName("MiB")->Unit(benchmark::kMillisecond);

void BM_Pack(benchmark::State& state) {
    const auto data = make_data(static_cast<int>(state.range(0)), 4 << 20);
    for (auto _ : state) benchmark::DoNotOptimize(zarn::pack_archive(data));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(data.size()));
}
BENCHMARK(BM_Pack)->Arg(0)->Arg(1)->Arg(2)->ArgName("text0_noise1_program2")->Unit(benchmark::kMillisecond);

}  // namespace
