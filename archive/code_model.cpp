#include "archive/code_model.h"

#include <cstring>

#include "base/to_index.h"

namespace zarn {

namespace {

// The model as every reset leaves it, made once by the compiler.
constexpr CodeModel started_model() {
    CodeModel m{};
    for (int r = CODE_COUNT; r >= 1; --r) {
        m.code_at_rank[to_index(r)] = static_cast<uint16_t>(r - 1);
        m.rank_of_code[to_index(r - 1)] = static_cast<uint16_t>(r);
        m.rank_weight[to_index(r)] = 1;
        m.rank_tail[to_index(r - 1)] = static_cast<uint16_t>(m.rank_tail[to_index(r)] + 1);
    }
    return m;
}

constexpr CodeModel STARTED_MODEL = started_model();

}  // namespace

void CodeModel::reset() { *this = STARTED_MODEL; }

void CodeModel::update(int rank) {
    if (rank_tail[0] >= WEIGHT_LIMIT) {
        unsigned sum = 0;
        for (int r = CODE_COUNT; r >= 1; --r) {
            rank_tail[to_index(r)] = static_cast<uint16_t>(sum);
            rank_weight[to_index(r)] = static_cast<uint16_t>((rank_weight[to_index(r)] + 1) / 2);
            sum += rank_weight[to_index(r)];
        }
        rank_tail[0] = static_cast<uint16_t>(sum);
    }

    // First rank of the run of weights equal to this rank's. Weights do not
    // increase with the rank, so a binary search over ranks 1..rank finds the
    // same rank as walking back one rank at a time, in fewer steps.
    const int first = first_not_above(rank_weight, 1, rank, rank_weight[to_index(rank)]);

    if (first < rank) {
        const uint16_t moved = code_at_rank[to_index(first)];
        const uint16_t coded = code_at_rank[to_index(rank)];
        code_at_rank[to_index(first)] = coded;
        code_at_rank[to_index(rank)] = moved;
        rank_of_code[coded] = static_cast<uint16_t>(first);
        rank_of_code[moved] = static_cast<uint16_t>(rank);
    }
    ++rank_weight[to_index(first)];
    // Ranks 0 to first - 1 gain 1. No tail exceeds 32768 even then, so four
    // of them are raised at once in a 64-bit word: no carry crosses into the
    // next one.
    int r = 0;
    for (; r + 4 <= first; r += 4) {
        uint64_t four;
        std::memcpy(&four, &rank_tail[to_index(r)], sizeof four);
        four += 0x0001000100010001u;
        std::memcpy(&rank_tail[to_index(r)], &four, sizeof four);
    }
    for (; r < first; ++r) ++rank_tail[to_index(r)];
}

}  // namespace zarn
