// The adaptive model of the 314 codes in the form the decoder searches and
// updates fast; it goes through exactly the states of the plain CodeModel.
//
// What it stores, and the plain table each part equals:
// - code_at_rank[r] and rank_weight[r] as in CodeModel (ranks 1-314;
//   rank_weight[0] is the sentinel 0).
// - The tails in two levels: ranks 0-319 in 20 blocks of 16 (ranks 315-319
//   are padding with tail 0), and for rank r in block b = r / 16
//       CodeModel::rank_tail[r] == block_tail[b] + tail_in_block[r],
//   where block_tail[b] is the tail of the block's last rank (so that rank's
//   tail_in_block is 0). Raising the tails of ranks 0 to first - 1 is then
//   one add over the block tails below first's block and one add within
//   first's block. block_tail[20-31] are padding zeros.
// - first_rank_of_weight[w]: the first (lowest) rank whose weight is w, for
//   every weight some rank has; what CodeModel::update finds by searching
//   back through the run of equal weights. Entries of weights no rank has
//   are stale and never read. Rebuilt after halving.
// - total_weight: CodeModel::rank_tail[0], one more after each update, and
//   set again by the rebuild after halving.
#pragma once

#include <array>
#include <cassert>
#include <cstdint>

#include "archive/block_search.h"
#include "archive/code_model.h"
#include "archive/total_reciprocal.h"
#include "base/to_index.h"

namespace zarn {

inline constexpr int RANK_BLOCK = 16;
inline constexpr int RANK_BLOCKS = 20;  // ranks 0-319
inline constexpr int PADDED_RANKS = RANK_BLOCK * RANK_BLOCKS;

struct FastCodeModel {
    alignas(32) std::array<uint16_t, 32> block_tail;
    alignas(32) std::array<uint16_t, PADDED_RANKS> tail_in_block;
    std::array<uint16_t, CODE_COUNT + 1> code_at_rank;  // entry 0 unused
    std::array<uint16_t, CODE_COUNT + 1> rank_weight;   // entry 0 is the sentinel 0
    std::array<uint16_t, WEIGHT_LIMIT + 1> first_rank_of_weight;
    const uint64_t* reciprocals = nullptr;  // code_total_reciprocals()
    uint32_t total_weight = 0;              // CodeModel::rank_tail[0]

    // CodeModel::rank_tail[r], for r from 0 to 314.
    uint16_t rank_tail(int r) const {
        const auto rank = static_cast<unsigned>(r);
        return static_cast<uint16_t>(block_tail[rank / RANK_BLOCK] + tail_in_block[rank]);
    }
    uint16_t total() const { return static_cast<uint16_t>(total_weight); }
    uint64_t total_reciprocal() const { return reciprocals[total()]; }

    // As CodeModel::reset; every entry of first_rank_of_weight but weight
    // 1's holds 0.
    void reset();

    // As CodeModel::find_rank, for a key below the total: the number of
    // ranks 0-314 whose tail is above the key. Whole blocks first (a block
    // whose last tail is above the key lies wholly above it), then the
    // entries of the one block that holds the boundary.
    template <class Ops = PortableOps>
    int find_rank(uint16_t key) const {
        return find_rank_and_tail<Ops>(key).rank;
    }

    // The same rank with its tail, CodeModel::rank_tail[rank].
    template <class Ops = PortableOps>
    FoundRank find_rank_and_tail(uint16_t key) const {
        const auto blocks = Ops::hold_blocks(const_cast<uint16_t*>(block_tail.data()));
        return find_rank_and_tail<Ops>(key, blocks);
    }

    // The same on the block tails as the expansion loop holds them
    // (Ops::hold_blocks, which may keep them in registers; between that and
    // Ops::keep_blocks, block_tail itself may lag behind).
    template <class Ops>
    [[gnu::always_inline]] FoundRank find_rank_and_tail(uint16_t key, const typename Ops::Blocks& blocks) const {
        return Ops::find_rank(blocks, tail_in_block.data(), key);
    }

    // The model's state the expansion loop carries from symbol to symbol,
    // in registers where it can: the block tails as Ops holds them, and the
    // total, where Ops::TOTAL_IN_LOOP_STATE says so. The vector stores of an
    // update may alias any memory, so a total left in the model is stored
    // and loaded again for every symbol. (The portable path, whose block
    // tails stay in memory, measured slower with the total held, so it
    // leaves it in total_weight.)
    template <class Ops>
    struct LoopState {
        typename Ops::Blocks blocks;
        uint32_t total;
    };
    // The total as it stands: held, or in total_weight.
    template <class Ops>
    [[gnu::always_inline]] uint32_t& total_of(LoopState<Ops>& held) {
        if constexpr (Ops::TOTAL_IN_LOOP_STATE) {
            return held.total;
        } else {
            return total_weight;
        }
    }
    template <class Ops>
    [[gnu::always_inline]] uint32_t total_of(const LoopState<Ops>& held) const {
        if constexpr (Ops::TOTAL_IN_LOOP_STATE) {
            return held.total;
        } else {
            return total_weight;
        }
    }
    template <class Ops>
    [[gnu::always_inline]] LoopState<Ops> hold() {
        return {Ops::hold_blocks(block_tail.data()), total_weight};
    }
    // Writes the held state back; until then block_tail and total_weight may
    // lag behind.
    template <class Ops>
    [[gnu::always_inline]] void keep(const LoopState<Ops>& held) {
        Ops::keep_blocks(held.blocks, block_tail.data());
        total_weight = total_of(held);
    }

    // As CodeModel::update.
    template <class Ops = PortableOps>
    [[gnu::always_inline]] void update(int rank) {
        auto held = hold<Ops>();
        update<Ops>(rank, held);
        keep<Ops>(held);
    }

    // The same on the held state.
    template <class Ops>
    [[gnu::always_inline]] void update(int rank, LoopState<Ops>& held) {
        assert(rank >= 1 && rank <= CODE_COUNT);
        if (total_of(held) >= WEIGHT_LIMIT) {
            halve();  // works out the weights' tails and total afresh
            held = hold<Ops>();
        }
        update_within_limit<Ops>(rank, held);
    }

    // The same when the held total is below WEIGHT_LIMIT (no halving).
    template <class Ops>
    [[gnu::always_inline]] void update_within_limit(int rank, LoopState<Ops>& held) {
        assert(rank >= 1 && rank <= CODE_COUNT && total_of(held) < WEIGHT_LIMIT);
        const uint16_t weight = rank_weight[to_index(rank)];
        const unsigned first = first_rank_of_weight[weight];
        // `first` starts the run of `weight` that holds `rank`.
        assert(first >= 1 && first <= static_cast<unsigned>(rank) && rank_weight[first] == weight &&
               rank_weight[first - 1] != weight);
        const uint16_t moved = code_at_rank[first];
        code_at_rank[first] = code_at_rank[to_index(rank)];
        code_at_rank[to_index(rank)] = moved;

        const auto heavier = static_cast<uint16_t>(weight + 1);
        rank_weight[first] = heavier;
        // The run of `weight` now starts one rank later (or is gone, and its
        // entry is stale); `first` starts the run of weight + 1 unless that
        // run was already there just before it.
        first_rank_of_weight[weight] = static_cast<uint16_t>(first + 1);
        const uint16_t run_start = first_rank_of_weight[heavier];
        first_rank_of_weight[heavier] = rank_weight[first - 1] == heavier ? run_start : static_cast<uint16_t>(first);

        const unsigned block = first / RANK_BLOCK;
        Ops::add_below_blocks(held.blocks, static_cast<int>(block));
        Ops::template add_below<RANK_BLOCK>(&tail_in_block[block * RANK_BLOCK], static_cast<int>(first % RANK_BLOCK));
        ++total_of(held);
    }

    // Halves every weight (rounding up) and rebuilds the tails and the
    // first ranks from the weights.
    void halve();

private:
    constexpr void rebuild();
};

}  // namespace zarn
