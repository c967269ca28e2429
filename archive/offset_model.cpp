#include "archive/offset_model.h"

#include "base/to_index.h"

namespace zarn {

namespace {

// The model's tables, which never change: made once, by the compiler, and
// copied by every reset.
constexpr OffsetModel built_model() {
    OffsetModel m{};
    for (int p = OFFSET_COUNT; p >= 1; --p) {
        m.offset_tail[to_index(p - 1)] = static_cast<uint16_t>(m.offset_tail[to_index(p)] + 10000 / (p + 200));
    }
    for (uint32_t group = 0; group < m.search_start.size(); ++group) {
        const uint32_t highest = ((group + 1) << OFFSET_KEY_SHIFT) - 1;
        const uint32_t key = highest < OFFSET_TOTAL ? highest : OFFSET_TOTAL - 1;
        m.search_start[group] = static_cast<uint16_t>(m.search_offset(static_cast<uint16_t>(key)));
    }
    return m;
}

constexpr OffsetModel BUILT_MODEL = built_model();
static_assert(BUILT_MODEL.offset_tail[0] == OFFSET_TOTAL);

}  // namespace

void OffsetModel::reset() { *this = BUILT_MODEL; }

}  // namespace zarn
