#include "archive/fast_code_model.h"

#include "base/to_index.h"

namespace zarn {

void FastCodeModel::halve() {
    for (int r = 1; r <= CODE_COUNT; ++r) {
        rank_weight[to_index(r)] = static_cast<uint16_t>((rank_weight[to_index(r)] + 1) / 2);
    }
    rebuild();
}

constexpr void FastCodeModel::rebuild() {
    std::array<uint16_t, PADDED_RANKS> tail{};
    unsigned sum = 0;
    for (int r = CODE_COUNT; r >= 1; --r) {
        tail[to_index(r)] = static_cast<uint16_t>(sum);
        sum += rank_weight[to_index(r)];
    }
    tail[0] = static_cast<uint16_t>(sum);
    total_weight = sum;
    block_tail.fill(0);
    for (int b = 0; b < RANK_BLOCKS; ++b) block_tail[to_index(b)] = tail[to_index(b * RANK_BLOCK + RANK_BLOCK - 1)];
    for (int r = 0; r < PADDED_RANKS; ++r) {
        tail_in_block[to_index(r)] = static_cast<uint16_t>(tail[to_index(r)] - block_tail[to_index(r / RANK_BLOCK)]);
    }
    // Weights do not increase with the rank, so the lowest rank of each
    // weight is where it differs from the rank before.
    for (int r = CODE_COUNT; r >= 1; --r) {
        if (rank_weight[to_index(r - 1)] != rank_weight[to_index(r)]) {
            first_rank_of_weight[rank_weight[to_index(r)]] = static_cast<uint16_t>(r);
        }
    }
}

void FastCodeModel::reset() {
    // Every expansion starts from the same state, so it is made once, by
    // the compiler (with rebuild, defined above for that), and copied.
    static constexpr FastCodeModel started = [] {
        FastCodeModel m{};
        for (int r = 1; r <= CODE_COUNT; ++r) {
            m.code_at_rank[to_index(r)] = static_cast<uint16_t>(r - 1);
            m.rank_weight[to_index(r)] = 1;
        }
        m.rebuild();
        return m;
    }();
    *this = started;
    reciprocals = code_total_reciprocals();
}

}  // namespace zarn
