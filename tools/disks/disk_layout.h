// The four install disks: which file lies on which disk, how much a disk
// holds, and how the second archive is cut into its three pieces.
//
//   disk1: install.exe expando.exe splice.exe _.QX1 _.0XA
//   disk2: _.0XB
//   disk3: _.0XC
//   disk4: _.QX3
//
// A disk is a 1.44 MB floppy: 2847 clusters of 512 bytes for files, so a
// file takes its size rounded up to whole clusters.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace zarn {

inline constexpr uint64_t CLUSTER_BYTES = 512;
// The room a disk has for files (the whole image is larger: FLOPPY_IMAGE_BYTES).
inline constexpr uint64_t DISK_ROOM_BYTES = 2847 * CLUSTER_BYTES;  // 1,457,664
inline constexpr int DISK_COUNT = 4;

// The room a file of `bytes` takes on a disk.
constexpr uint64_t disk_room(uint64_t bytes) { return (bytes + CLUSTER_BYTES - 1) / CLUSTER_BYTES * CLUSTER_BYTES; }

// Every file of a disk set, in the order it is written.
enum class DiskFileId {
    install,
    expando,
    splice,
    first_archive,
    first_piece,
    second_piece,
    third_piece,
    third_archive
};

struct DiskFile {
    DiskFileId id;
    std::string_view name;
    int disk;  // 1 .. 4
};

inline constexpr std::array<DiskFile, 8> DISK_FILES = {{
    {DiskFileId::install, "install.exe", 1},
    {DiskFileId::expando, "expando.exe", 1},
    {DiskFileId::splice, "splice.exe", 1},
    {DiskFileId::first_archive, "_.QX1", 1},
    {DiskFileId::first_piece, "_.0XA", 1},
    {DiskFileId::second_piece, "_.0XB", 2},
    {DiskFileId::third_piece, "_.0XC", 3},
    {DiskFileId::third_archive, "_.QX3", 4},
}};

// The host programs that go onto disk 1, by the names they have on the host.
inline constexpr std::array<std::string_view, 3> DISK_PROGRAMS = {"install", "expando", "splice"};

// "disk1" .. "disk4".
constexpr std::string_view disk_directory_name(int disk) {
    constexpr std::array<std::string_view, DISK_COUNT> NAMES = {"disk1", "disk2", "disk3", "disk4"};
    return NAMES[static_cast<size_t>(disk - 1)];
}

struct PieceSizes {
    uint64_t first = 0;   // _.0XA on disk 1
    uint64_t second = 0;  // _.0XB on disk 2
    uint64_t third = 0;   // _.0XC on disk 3
};

enum class LayoutStatus {
    fits,
    first_disk_full,         // the programs and _.QX1 leave no room on disk 1 for the first piece
    second_archive_too_big,  // _.QX2 does not fit in what disks 1 to 3 have left
    third_archive_too_big,   // _.QX3 is bigger than a disk
};

struct DiskLayout {
    LayoutStatus status = LayoutStatus::fits;
    uint64_t disk1_fixed = 0;  // room taken on disk 1 before the first piece
    uint64_t pieces_room = 0;  // room disks 1 to 3 have for the pieces
    PieceSizes pieces;         // when status is fits
};

// Plans a disk set for three programs and three archives (sizes in bytes).
// The pieces fill disk 1's leftover room, then disk 2, and the rest goes on
// disk 3; each piece keeps at least one byte, so all three are nonempty.
DiskLayout plan_disk_layout(const std::array<uint64_t, 3>& program_bytes, uint64_t first_archive_bytes,
                            uint64_t second_archive_bytes, uint64_t third_archive_bytes);

}  // namespace zarn
