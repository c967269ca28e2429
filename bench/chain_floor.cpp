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
#include "archive/detail/decoder_engine.h"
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
// The shadow update: the update made on a copy of the model that the
// searches do not read, so the same work with nothing fed back to the chain.
enum class Extra { none, update, output, shadow };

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

// `real` holds the codes of the whole expansion. With the model frozen the
// codes decoded are not the stream's own: far fewer of them are matches (on
// the mixed archive 0.4% of the steps against 13.7%), and a match's offset
// is a second division, search and renormalisation on the chain. So where
// the model is frozen, each step takes the real code in place of the one
// decoded, though only once that one is known (it is below 2^15), as the
// loop knows its code: the same matches at the same places, the same
// branches.
template <class Ops, Extra extra>
[[gnu::always_inline]] inline ChainRun run_chain(std::FILE* archive, const uint16_t* real, uint64_t warm,
                                                 uint64_t steps) {
    auto decoder = std::make_unique<ArchiveDecoder>(archive);
    auto output = std::make_unique<ChainOutput>();
    ArchiveDecoder& d = *decoder;
    DecoderRegisters r = d.registers();
    d.start_decoding(r);
    d.codes.reset();
    d.offsets.reset();
    auto held = d.codes.hold<Ops>();
    for (uint64_t i = 0; i < warm; ++i) {
        d.bits.refill(r);
        if (d.decode_code<Ops>(r, held) >= zarn::FIRST_MATCH_CODE) d.decode_offset<Ops>(r);
    }
    uint8_t* put = output->start();
    auto shadow = std::make_unique<zarn::FastCodeModel>(d.codes);
    auto shadow_held = shadow->hold<Ops>();
    uint32_t sum = 0;
    uint64_t done = 0;
    const auto start = std::chrono::steady_clock::now();
    for (; done < steps; ++done) {
        const uint32_t offset = r.offset();
        d.bits.refill(r);
        int code;
        if constexpr (extra == Extra::update) {
            code = d.decode_code<Ops>(r, held, offset);
        } else if constexpr (extra == Extra::shadow) {
            const int rank = d.decode_rank<Ops>(r, held, offset);
            code = real[warm + done] ^ (d.codes.code_at_rank[to_index(rank)] >> 15);
            shadow->update<Ops>(rank, shadow_held);
        } else {
            code = real[warm + done] ^ (d.codes.code_at_rank[to_index(d.decode_rank<Ops>(r, held, offset))] >> 15);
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
    if constexpr (extra == Extra::shadow) sum += shadow->total_of(shadow_held);
    return {done, seconds_since(start), sum};
}

template <Extra extra>
[[gnu::flatten]] ChainRun chain_portable(std::FILE* archive, const uint16_t* real, uint64_t warm, uint64_t steps) {
    return run_chain<zarn::BaselineOps, extra>(archive, real, warm, steps);
}
#if defined(ZARN_HAVE_AVX2_OPS)
template <Extra extra>
[[gnu::flatten]] ZARN_AVX2 ChainRun chain_avx2(std::FILE* archive, const uint16_t* real, uint64_t warm,
                                               uint64_t steps) {
    return run_chain<zarn::Avx2Ops, extra>(archive, real, warm, steps);
}
#endif

ChainRun run_chain_on(zarn::DecoderPath path, Extra extra, std::FILE* in, const uint16_t* real, uint64_t warm,
                      uint64_t steps) {
#if defined(ZARN_HAVE_AVX2_OPS)
    if (zarn::uses_avx2(path)) {
        switch (extra) {
            case Extra::none: return chain_avx2<Extra::none>(in, real, warm, steps);
            case Extra::update: return chain_avx2<Extra::update>(in, real, warm, steps);
            case Extra::output: return chain_avx2<Extra::output>(in, real, warm, steps);
            case Extra::shadow: return chain_avx2<Extra::shadow>(in, real, warm, steps);
        }
    }
#endif
    (void)path;
    switch (extra) {
        case Extra::none: return chain_portable<Extra::none>(in, real, warm, steps);
        case Extra::update: return chain_portable<Extra::update>(in, real, warm, steps);
        case Extra::output: return chain_portable<Extra::output>(in, real, warm, steps);
        case Extra::shadow: break;
    }
    return chain_portable<Extra::shadow>(in, real, warm, steps);
}

std::FILE* open_stream(std::vector<uint8_t>& archive) { return fmemopen(archive.data() + 4, archive.size() - 4, "rb"); }

volatile uint32_t chain_sum;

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
        const zarn::ProgressWatch every_symbol{0,
                                               [](void* count, uint32_t seen) -> uint64_t {
                                                   ++*static_cast<uint64_t*>(count);
                                                   return seen;
                                               },
                                               &symbols};
        zarn::expand_archive(in, out, length, every_symbol, zarn::DecoderPath::portable);
        std::fclose(in);
    }
    // The stream's own codes, decoded once with the plain member calls.
    std::vector<uint16_t> real;
    {
        std::FILE* in = open_stream(archive);
        auto decoder = std::make_unique<ArchiveDecoder>(in);
        decoder->start_decoding();
        decoder->codes.reset();
        decoder->offsets.reset();
        for (uint64_t i = 0; i < symbols; ++i) {
            const int code = decoder->decode_code<zarn::BaselineOps>();
            real.push_back(static_cast<uint16_t>(code));
            if (code >= zarn::FIRST_MATCH_CODE) decoder->decode_offset<zarn::BaselineOps>();
        }
        std::fclose(in);
    }
    const uint64_t warm = symbols / 4;
    std::printf("%llu symbols; the chain alone for %llu steps after %llu decoded\n",
                static_cast<unsigned long long>(symbols), static_cast<unsigned long long>(symbols - warm),
                static_cast<unsigned long long>(warm));

    for (const zarn::DecoderPath path : {zarn::DecoderPath::fastest, zarn::DecoderPath::portable}) {
        std::vector<double> loop_ns, ratio;
        std::array<std::vector<double>, 4> chain_ns;
        for (int run = 0; run < runs; ++run) {
            std::FILE* in = open_stream(archive);
            const auto start = std::chrono::steady_clock::now();
            zarn::expand_archive(in, out, length, zarn::NO_PROGRESS_WATCH, path);
            const double loop = seconds_since(start) * 1e9 / static_cast<double>(symbols);
            std::fclose(in);
            loop_ns.push_back(loop);

            for (const Extra extra : {Extra::none, Extra::update, Extra::output, Extra::shadow}) {
                in = open_stream(archive);
                const ChainRun chain = run_chain_on(path, extra, in, real.data(), warm, symbols - warm);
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
        // Each variant against the chain alone of the same run.
        std::array<std::vector<double>, 4> against;
        for (size_t v = 1; v < 4; ++v)
            for (size_t i = 0; i < chain_ns[0].size(); ++i) against[v].push_back(chain_ns[v][i] / chain_ns[0][i]);
        std::printf(
            "  the chain with the update, no output %.2f ns (%.3f of the chain alone); with the output, the model "
            "frozen %.2f ns (%.3f); with the update made on a copy %.2f ns (%.3f)\n",
            median(chain_ns[1]), median(against[1]), median(chain_ns[2]), median(against[2]), median(chain_ns[3]),
            median(against[3]));
    }
    std::fclose(out);
    return 0;
}
