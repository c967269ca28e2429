// chain_floor ARCHIVE [RUNS]: how close the expansion loop comes to the
// latency of its own chain of dependent steps. Each symbol's search waits
// for the interval and window the last one left; the model's update does
// not have to be on that chain, but its stores are read back by the next
// search. This times, in turn and RUNS times (default 9):
// - the whole expansion of ARCHIVE to /dev/null, per symbol;
// - the chain alone: the same steps (refill, the code's rank and interval,
//   the offset of a match) on the same stream, with the model frozen after
//   a quarter of the symbols decoded for real: no update, no output. Its
//   time per step is the floor the loop could reach if the update cost the
//   chain nothing;
// - the chain with the model's update but no output, and the chain with the
//   output (the bytes and the matches' copies) but the model frozen, to see
//   which of the two costs the loop its time;
// on the fastest path and on the portable one, and prints the medians and
// the median of the ratios, run by run. Run by hand (not by ctest).
#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "archive/archive_decoder.h"
#include "archive/decoder_engine.h"
#include "base/to_index.h"

namespace {

using zarn::ArchiveDecoder;
using zarn::DecoderRegisters;
using zarn::to_index;

struct ChainRun {
    uint64_t steps;
    double seconds;
    uint32_t sum;  // of the codes and offsets, so that nothing is left out
};

double seconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// What the timed steps do besides the chain: nothing (the floor), the
// model's update (no output), or the output (the model frozen).
enum class Extra { none, update, output };

// Room for the output of the chain with output: the window in front, and
// when `put` comes near the end the last WINDOW_SIZE bytes move to the front.
struct ChainOutput {
    std::array<uint8_t, 2 * zarn::WINDOW_SIZE + 256> bytes{};
    uint8_t* start() { return bytes.data() + zarn::WINDOW_SIZE; }
    uint8_t* wrap(uint8_t* put) {
        if (put < bytes.data() + bytes.size() - 128) return put;
        std::memmove(bytes.data(), put - zarn::WINDOW_SIZE, zarn::WINDOW_SIZE);
        return start();
    }
};

template <class Ops, Extra extra>
[[gnu::always_inline]] inline ChainRun run_chain(std::FILE* archive, uint64_t warm, uint64_t steps) {
    auto decoder = std::make_unique<ArchiveDecoder>(archive);
    auto output = std::make_unique<ChainOutput>();
    ArchiveDecoder& d = *decoder;
    DecoderRegisters r = d.registers();
    d.start_decoding(r);
    d.codes.reset();
    d.offsets.reset();
    auto blocks = Ops::hold_blocks(d.codes.block_tail.data());
    for (uint64_t i = 0; i < warm; ++i) {
        d.bits.refill(r);
        if (d.decode_code<Ops>(r, blocks) >= zarn::FIRST_MATCH_CODE) d.decode_offset<Ops>(r);
    }
    uint8_t* put = output->start();
    uint32_t sum = 0;
    uint64_t done = 0;
    const auto start = std::chrono::steady_clock::now();
    for (; done < steps; ++done) {
        const uint32_t offset = r.offset();
        d.bits.refill(r);
        int code;
        if constexpr (extra == Extra::update) {
            code = d.decode_code<Ops>(r, blocks, offset);
        } else {
            code = d.codes.code_at_rank[to_index(d.decode_rank<Ops>(r, blocks, offset))];
        }
        if constexpr (extra == Extra::output) {
            if (code < zarn::FIRST_MATCH_CODE) {
                *put++ = static_cast<uint8_t>(code);
            } else {
                const uint8_t* from = put - d.decode_offset<Ops>(r) - 1;
                const int n = code - zarn::MATCH_CODE_BIAS;
                if (put - from >= 16) {
                    for (int k = 0; k < n; k += 16) std::memcpy(put + k, from + k, 16);
                } else {
                    for (int k = 0; k < n; ++k) put[k] = from[k];
                }
                put += n;
            }
            put = output->wrap(put);
        } else {
            sum += static_cast<uint32_t>(code);
            if (code >= zarn::FIRST_MATCH_CODE) sum += static_cast<uint32_t>(d.decode_offset<Ops>(r));
        }
        if (d.bits.past_limit(r)) break;
    }
    if constexpr (extra == Extra::output) sum += put[-1];
    return {done, seconds_since(start), sum};
}

template <Extra extra>
[[gnu::flatten]] ChainRun chain_portable(std::FILE* archive, uint64_t warm, uint64_t steps) {
    return run_chain<zarn::BaselineOps, extra>(archive, warm, steps);
}
#if defined(ZARN_HAVE_AVX2_OPS)
template <Extra extra>
[[gnu::flatten]] ZARN_AVX2 ChainRun chain_avx2(std::FILE* archive, uint64_t warm, uint64_t steps) {
    return run_chain<zarn::Avx2Ops, extra>(archive, warm, steps);
}
#endif

ChainRun run_chain_on(zarn::DecoderPath path, Extra extra, std::FILE* in, uint64_t warm, uint64_t steps) {
#if defined(ZARN_HAVE_AVX2_OPS)
    if (zarn::uses_avx2(path)) {
        switch (extra) {
        case Extra::none: return chain_avx2<Extra::none>(in, warm, steps);
        case Extra::update: return chain_avx2<Extra::update>(in, warm, steps);
        case Extra::output: return chain_avx2<Extra::output>(in, warm, steps);
        }
    }
#endif
    (void)path;
    switch (extra) {
    case Extra::none: return chain_portable<Extra::none>(in, warm, steps);
    case Extra::update: return chain_portable<Extra::update>(in, warm, steps);
    case Extra::output: break;
    }
    return chain_portable<Extra::output>(in, warm, steps);
}

std::FILE* open_stream(std::vector<uint8_t>& archive) { return fmemopen(archive.data() + 4, archive.size() - 4, "rb"); }

volatile uint32_t chain_sum;  // so that the chain's results count

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

}  // namespace

int main(int argc, char* argv[]) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: chain_floor ARCHIVE [RUNS]\n");
        return 2;
    }
    std::FILE* file = std::fopen(argv[1], "rb");
    if (file == nullptr) {
        std::perror(argv[1]);
        return 1;
    }
    std::vector<uint8_t> archive;
    uint8_t block[1 << 16];
    for (size_t n; (n = std::fread(block, 1, sizeof block, file)) != 0;)
        archive.insert(archive.end(), block, block + n);
    std::fclose(file);
    if (archive.size() < 4) return 1;
    const int runs = argc > 2 ? std::atoi(argv[2]) : 9;
    const uint32_t length = zarn::length_from_field(archive.data());
    std::FILE* out = std::fopen("/dev/null", "wb");

    uint64_t symbols = 0;
    {
        std::FILE* in = open_stream(archive);
        zarn::expand_archive(
            in, out, length, [](void* count, uint32_t) { ++*static_cast<uint64_t*>(count); }, &symbols,
            zarn::DecoderPath::portable);
        std::fclose(in);
    }
    const uint64_t warm = symbols / 4;
    std::printf("%llu symbols; the chain alone for %llu steps after %llu decoded\n",
                static_cast<unsigned long long>(symbols), static_cast<unsigned long long>(symbols - warm),
                static_cast<unsigned long long>(warm));

    for (const zarn::DecoderPath path : {zarn::DecoderPath::fastest, zarn::DecoderPath::portable}) {
        std::vector<double> loop_ns, ratio;
        std::array<std::vector<double>, 3> chain_ns;
        for (int run = 0; run < runs; ++run) {
            std::FILE* in = open_stream(archive);
            const auto start = std::chrono::steady_clock::now();
            zarn::expand_archive(in, out, length, nullptr, nullptr, path);
            const double loop = seconds_since(start) * 1e9 / static_cast<double>(symbols);
            std::fclose(in);
            loop_ns.push_back(loop);

            for (const Extra extra : {Extra::none, Extra::update, Extra::output}) {
                in = open_stream(archive);
                const ChainRun chain = run_chain_on(path, extra, in, warm, symbols - warm);
                std::fclose(in);
                if (chain.steps == 0) return 1;
                const double step = chain.seconds * 1e9 / static_cast<double>(chain.steps);
                chain_sum = chain.sum;
                chain_ns[static_cast<size_t>(extra)].push_back(step);
                if (extra == Extra::none) ratio.push_back(loop / step);
            }
        }
        std::printf("%s: loop %.2f ns per symbol, chain alone %.2f ns per step, loop/chain %.3f (min %.3f, max %.3f)\n",
                    zarn::uses_avx2(path) ? "fastest (AVX2)" : "portable", median(loop_ns), median(chain_ns[0]),
                    median(ratio), *std::min_element(ratio.begin(), ratio.end()),
                    *std::max_element(ratio.begin(), ratio.end()));
        std::printf("  chain with the update, no output %.2f ns; chain with the output, model frozen %.2f ns\n",
                    median(chain_ns[1]), median(chain_ns[2]));
    }
    std::fclose(out);
    return 0;
}
