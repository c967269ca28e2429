// The plan of a disk set: room in whole clusters, the three pieces of the
// second archive, and every way a game can fail to fit.
#include "tools/disks/disk_layout.h"

#include <gtest/gtest.h>

namespace zarn::test {
namespace {

using zarn::CLUSTER_BYTES;
using zarn::DISK_ROOM_BYTES;
using zarn::LayoutStatus;

// 2847 clusters of 512 bytes make 1,457,664. The sizes around 512 pin the rounding: a full cluster
// takes no extra one, one byte more takes a second, and an empty file takes none.
TEST(DiskLayout, AFloppyHolds2847ClustersAndFilesTakeWholeClusters) {
    EXPECT_EQ(DISK_ROOM_BYTES, 1'457'664u);
    EXPECT_EQ(zarn::disk_room(0), 0u);
    EXPECT_EQ(zarn::disk_room(1), 512u);
    EXPECT_EQ(zarn::disk_room(512), 512u);
    EXPECT_EQ(zarn::disk_room(513), 1024u);
}

// One call of plan_disk_layout with its expected outcome. The pieces are compared only when the
// status is `fits`, so rows that fail leave them 0.
struct LayoutCase {
    const char* what;
    std::array<uint64_t, 3> programs;
    uint64_t first_archive, second_archive, third_archive;
    LayoutStatus status;
    uint64_t first, second, third;  // the pieces, when it fits
};

// Room taken on disk 1 by the programs {100000, 20000, 60000} and a first
// archive of 200000 bytes: 100352 + 20480 + 60416 + 200192.
constexpr uint64_t FIXED = 381'440;
// Both terms are whole clusters, so this is too (2102 of them), and a first piece can fill disk 1
// to the last byte.
constexpr uint64_t ROOM1 = DISK_ROOM_BYTES - FIXED;  // 1,076,224
constexpr std::array<uint64_t, 3> PROGRAMS = {100'000, 20'000, 60'000};

// Each piece needs at least one byte, so earlier pieces hold some back: 10 bytes split into 8, 1
// and 1, and ROOM1 + 1000 into ROOM1, 999 and 1. In the row with one cluster left, the two
// one-byte programs and the one-byte first archive take a cluster each. Of the four free clusters
// one remains, so 5000 bytes split into 512, 4487 and 1. With three free clusters, or a program
// one byte larger, nothing remains for the first piece.
const LayoutCase LAYOUT_CASES[] = {
    {"tiny game: one byte each for the last two pieces", {1000, 2000, 3000}, 100, 10, 50, LayoutStatus::fits, 8, 1, 1},
    {"smallest second archive", {1000, 2000, 3000}, 100, 3, 50, LayoutStatus::fits, 1, 1, 1},
    {"fills disk 1, then disk 2, the rest on disk 3", PROGRAMS, 200'000, 3'000'000, 500'000, LayoutStatus::fits, ROOM1,
     DISK_ROOM_BYTES, 3'000'000 - ROOM1 - DISK_ROOM_BYTES},
    {"between disk 1 and disk 2: one byte left for disk 3", PROGRAMS, 200'000, ROOM1 + 1000, 500'000,
     LayoutStatus::fits, ROOM1, 999, 1},
    {"all three disks exactly full", PROGRAMS, 200'000, ROOM1 + 2 * DISK_ROOM_BYTES, 500'000, LayoutStatus::fits, ROOM1,
     DISK_ROOM_BYTES, DISK_ROOM_BYTES},
    {"one byte too many for disks 1 to 3", PROGRAMS, 200'000, ROOM1 + 2 * DISK_ROOM_BYTES + 1, 500'000,
     LayoutStatus::second_archive_too_big, 0, 0, 0},
    {"disk 1 with one cluster left",
     {DISK_ROOM_BYTES - 4 * CLUSTER_BYTES, 1, 1},
     1,
     5000,
     10,
     LayoutStatus::fits,
     CLUSTER_BYTES,
     4487,
     1},
    {"disk 1 full: no room for the first piece",
     {DISK_ROOM_BYTES - 3 * CLUSTER_BYTES, 1, 1},
     1,
     5000,
     10,
     LayoutStatus::first_disk_full,
     0,
     0,
     0},
    {"a program byte over a cluster takes a second one",
     {DISK_ROOM_BYTES - 4 * CLUSTER_BYTES + 1, 1, 1},
     1,
     5000,
     10,
     LayoutStatus::first_disk_full,
     0,
     0,
     0},
    {"third archive exactly a disk", PROGRAMS, 200'000, 10'000, DISK_ROOM_BYTES, LayoutStatus::fits, 9'998, 1, 1},
    {"third archive one byte more than a disk", PROGRAMS, 200'000, 10'000, DISK_ROOM_BYTES + 1,
     LayoutStatus::third_archive_too_big, 0, 0, 0},
};

TEST(DiskLayout, PiecesAndFailures) {
    for (const LayoutCase& c : LAYOUT_CASES) {
        SCOPED_TRACE(c.what);
        const zarn::DiskLayout layout =
            zarn::plan_disk_layout(c.programs, c.first_archive, c.second_archive, c.third_archive);
        // A wrong status ends the whole test here, so pieces that mean nothing are not compared
        // and later rows do not run.
        ASSERT_EQ(layout.status, c.status);
        if (c.status != LayoutStatus::fits) continue;
        EXPECT_EQ(layout.pieces.first, c.first);
        EXPECT_EQ(layout.pieces.second, c.second);
        EXPECT_EQ(layout.pieces.third, c.third);
        // Whatever the split, each disk's files fit on it.
        EXPECT_LE(layout.disk1_fixed + zarn::disk_room(layout.pieces.first), DISK_ROOM_BYTES);
        EXPECT_LE(zarn::disk_room(layout.pieces.second), DISK_ROOM_BYTES);
        EXPECT_LE(zarn::disk_room(layout.pieces.third), DISK_ROOM_BYTES);
    }
}

// Uses a plan that fails, to check that the sizes are filled in even then: 14,576,640 bytes are
// asked for, and the pieces have 1,076,224 + 2 * 1,457,664 = 3,991,552.
TEST(DiskLayout, ReportsWhatDisk1TakesAndWhatThePiecesHave) {
    const zarn::DiskLayout layout = zarn::plan_disk_layout(PROGRAMS, 200'000, 10 * DISK_ROOM_BYTES, 500'000);
    EXPECT_EQ(layout.status, LayoutStatus::second_archive_too_big);
    EXPECT_EQ(layout.disk1_fixed, FIXED);
    EXPECT_EQ(layout.pieces_room, ROOM1 + 2 * DISK_ROOM_BYTES);
}

}  // namespace
}  // namespace zarn::test
