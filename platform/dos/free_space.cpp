/*
 * Measures the file system behind an open directory in bytes, then scales the figures to DOS's
 * 16-bit cluster counts.
 */
#include "platform/dos/free_space.h"

#include <fcntl.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>

namespace zarn::host {

bool query_host_free_space(int dir, HostSpace& space) {
    struct statvfs fs {};
    if (fstatvfs(dir, &fs) != 0) return false;
    // Both block counts below are in f_frsize units; f_bsize serves only when that is 0.
    const uint64_t unit = fs.f_frsize != 0 ? fs.f_frsize : fs.f_bsize;
    space.available_bytes = static_cast<uint64_t>(fs.f_bavail) * unit;
    space.total_bytes = static_cast<uint64_t>(fs.f_blocks) * unit;
    space.writable = (fs.f_flag & ST_RDONLY) == 0 && faccessat(dir, ".", W_OK, 0) == 0;
    return true;
}

disk_free_info dos_disk_free(const HostSpace& space) {
    const auto clusters = [](uint64_t bytes) {
        // Capped before the cast: 4 GiB is 131072 clusters, which would wrap to 0 in 16 bits.
        return static_cast<uint16_t>(std::min<uint64_t>(bytes / DOS_CLUSTER_BYTES, DOS_MAX_CLUSTERS));
    };
    disk_free_info info{};
    // Taking the larger figure keeps free clusters from exceeding the total.
    info.total_clusters = clusters(std::max(space.total_bytes, space.available_bytes));
    info.free_clusters = space.writable ? clusters(space.available_bytes) : 0;
    info.sectors_per_cluster = DOS_SECTORS_PER_CLUSTER;
    info.bytes_per_sector = DOS_BYTES_PER_SECTOR;
    return info;
}

}  // namespace zarn::host
