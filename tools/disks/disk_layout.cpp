#include "tools/disks/disk_layout.h"

#include <algorithm>

namespace zarn {

DiskLayout plan_disk_layout(const std::array<uint64_t, 3>& program_bytes, uint64_t first_archive_bytes,
                            uint64_t second_archive_bytes, uint64_t third_archive_bytes) {
    DiskLayout layout;
    for (uint64_t bytes : program_bytes) layout.disk1_fixed += disk_room(bytes);
    layout.disk1_fixed += disk_room(first_archive_bytes);
    // The first piece needs one cluster at least.
    if (layout.disk1_fixed + CLUSTER_BYTES > DISK_ROOM_BYTES) {
        layout.status = LayoutStatus::first_disk_full;
        return layout;
    }
    const uint64_t room1 = DISK_ROOM_BYTES - layout.disk1_fixed;
    layout.pieces_room = room1 + 2 * DISK_ROOM_BYTES;
    if (disk_room(third_archive_bytes) > DISK_ROOM_BYTES) {
        layout.status = LayoutStatus::third_archive_too_big;
        return layout;
    }
    // Three nonempty pieces need three bytes; an archive never has fewer
    // than its four-byte length field.
    const uint64_t n = second_archive_bytes;
    if (n < 3 || n > layout.pieces_room) {
        layout.status = LayoutStatus::second_archive_too_big;
        return layout;
    }
    // room1 and DISK_ROOM_BYTES are whole clusters, so a piece no bigger than
    // them fits.
    layout.pieces.first = std::min(room1, n - 2);
    layout.pieces.second = std::min(DISK_ROOM_BYTES, n - layout.pieces.first - 1);
    layout.pieces.third = n - layout.pieces.first - layout.pieces.second;
    return layout;
}

}  // namespace zarn
