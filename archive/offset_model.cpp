#include "archive/offset_model.h"

namespace zarn {

void OffsetModel::reset() {
    offset_tail.fill(0);
    for (int p = OFFSET_COUNT; p >= 1; --p) {
        offset_tail[p - 1] = static_cast<uint16_t>(offset_tail[p] + 10000 / (p + 200));
    }
    for (uint32_t group = 0; group < search_start.size(); ++group) {
        const uint32_t highest = ((group + 1) << OFFSET_KEY_SHIFT) - 1;
        const uint32_t key = highest < OFFSET_TOTAL ? highest : OFFSET_TOTAL - 1;
        search_start[group] = static_cast<uint16_t>(search_offset(static_cast<uint16_t>(key)));
    }
}

}  // namespace zarn
