#include "archive/offset_model.h"

namespace zarn {

void OffsetModel::reset() {
    offset_tail[OFFSET_COUNT] = 0;
    for (int p = OFFSET_COUNT; p >= 1; --p) {
        offset_tail[p - 1] = static_cast<uint16_t>(offset_tail[p] + 10000 / (p + 200));
    }
}

}  // namespace zarn
