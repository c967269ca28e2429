// What must hold for any bytes taken as an archive of disks, checked the
// way the archive fuzz target checks it and the tests check fixed inputs:
// indexing (every member's start decoded) and the layout end, a refused
// archive keeps no members, every disk layout has a disk, a member's name is
// relative and its declared size within the limit, and a member streamed to
// its end gives no more than it declared nor more than the limit.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace zarn::test {

// How one file member read, streamed from its start.
struct MemberRead {
    std::string path;
    bool opened = false;  // MemberStream::open gave a stream
    uint64_t total = 0;   // the bytes it gave
    bool failed = false;  // a read gave -1 (damage, or more or fewer bytes than declared)
};

struct ArchiveCheck {
    std::string broken;             // the rule that does not hold; "" when all do
    std::vector<MemberRead> reads;  // the first file members, in order
};

// The most file members streamed.
inline constexpr size_t MAX_MEMBERS_READ = 32;

ArchiveCheck check_disk_archive(std::span<const uint8_t> bytes);

}  // namespace zarn::test
