// Free space of a host directory, reported the way DOS reports a large disk:
// 512 bytes a sector, 64 sectors a cluster, at most 65535 clusters. So no
// disk ever shows more than 2,147,450,880 bytes, and a caller's 32-bit
// product of the fields cannot wrap.
#pragma once

#include <cstdint>
#include <functional>

#include "system/dos_services.h"

namespace zarn::host {

inline constexpr uint16_t DOS_BYTES_PER_SECTOR = 512;
inline constexpr uint16_t DOS_SECTORS_PER_CLUSTER = 64;
inline constexpr uint32_t DOS_CLUSTER_BYTES = DOS_BYTES_PER_SECTOR * DOS_SECTORS_PER_CLUSTER;
inline constexpr uint16_t DOS_MAX_CLUSTERS = 65535;

struct HostSpace {
    uint64_t available_bytes = 0;  // free space this user may fill
    uint64_t total_bytes = 0;
    // False for a read-only file system or a directory this user may not
    // write: none of the space is free to this user then.
    bool writable = true;
};

// Asks the host about the file system that holds the directory open on
// descriptor `dir`; false when it cannot be asked.
using FreeSpaceQuery = std::function<bool(int dir, HostSpace& space)>;

// The real query: fstatvfs, and whether this user may write the directory
// (faccessat W_OK on the descriptor, which fails on a read-only file system
// too).
bool query_host_free_space(int dir, HostSpace& space);

// Whole clusters only, rounded down, each count at most 65535; no free
// cluster on a drive that cannot be written, so the installer offers none.
disk_free_info dos_disk_free(const HostSpace& space);

}  // namespace zarn::host
