// The code model as the packer keeps it: the decoder's own adaptive model of
// the 314 codes, and for each code its rank (the inverse of code_at_rank),
// which the encoder needs to find a code's interval. The encoder counts the
// codes it writes in it; the best parse counts trial symbols in a copy.
#pragma once

#include <array>
#include <cstdint>

#include "archive/block_search.h"
#include "archive/fast_code_model.h"
#include "base/to_index.h"

namespace zarn {

struct RankedCodeModel {
    FastCodeModel codes;
    std::array<uint16_t, CODE_COUNT> rank_of_code;

    // The model as every stream starts.
    void reset() {
        codes.reset();
        for (int rank = 1; rank <= CODE_COUNT; ++rank)
            rank_of_code[codes.code_at_rank[to_index(rank)]] = static_cast<uint16_t>(rank);
    }

    int rank(int code) const { return rank_of_code[to_index(code)]; }
    // The code's weight and the total, as they stand: its chance is
    // weight / total.
    uint16_t weight(int code) const { return codes.rank_weight[rank_of_code[to_index(code)]]; }
    uint16_t total() const { return codes.total(); }

    // After `code` was coded: the model moves it to the first rank of its
    // run of equal weights, swapping it with the code there (halving first,
    // when it does, moves no code), and adds to its weight. The update is
    // the decoder's portable path's, the fastest every processor of the
    // architecture runs.
    void count(int code) {
        const int at = rank(code);
        codes.update<BaselineOps>(at);
        const uint16_t moved = codes.code_at_rank[to_index(at)];
        if (moved != code) {
            rank_of_code[to_index(code)] = rank_of_code[moved];
            rank_of_code[moved] = static_cast<uint16_t>(at);
        }
    }
};

}  // namespace zarn
