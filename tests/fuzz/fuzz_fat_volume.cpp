// Any bytes as a FAT image: mounting, listing every directory (to a bounded
// depth and number, since directories may name each other) and reading every
// file must neither crash nor read out of bounds, and must end. A read that succeeds returns what the file holds: the
// whole rest of it up to the buffer's size.
#include <cstdint>
#include <vector>

#include "platform/dos/fat_volume.h"

namespace {

using zarn::host::FatEntry;
using zarn::host::FatStatus;
using zarn::host::FatVolume;

constexpr int MAX_DEPTH = 6;
constexpr int MAX_LISTINGS = 64;
constexpr int MAX_FILES = 256;

struct Budget {
    int listings = MAX_LISTINGS;
    int files = MAX_FILES;
};

void read_file(const FatVolume& volume, const FatEntry& file) {
    static std::vector<uint8_t> buffer(4096);
    uint64_t offset = 0;
    for (int reads = 0; reads < 64; ++reads) {
        const zarn::host::FatRead r = volume.read(file, offset, buffer);
        if (r.status != FatStatus::ok) return;
        const uint64_t left = file.size - offset;
        if (r.count != (left < buffer.size() ? left : buffer.size())) __builtin_trap();
        if (r.count == 0) return;
        offset += r.count;
    }
}

void walk(const FatVolume& volume, const FatEntry& directory, int depth, Budget& budget) {
    if (budget.listings == 0) return;
    --budget.listings;
    const zarn::host::FatListing listing = volume.list(directory);
    if (listing.status != FatStatus::ok && !listing.entries.empty()) __builtin_trap();
    for (const FatEntry& entry : listing.entries) {
        const std::string_view name = entry.name_view();
        if (name.empty() || name.find_first_of("/\\") != std::string_view::npos) __builtin_trap();
        if (!entry.is_directory()) {
            if (budget.files > 0) {
                --budget.files;
                read_file(volume, entry);
            }
        } else if (depth < MAX_DEPTH) {
            walk(volume, entry, depth + 1, budget);
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    zarn::host::FatMount mount =
        zarn::host::mount_fat(std::make_unique<zarn::host::MemoryByteSource>(std::span(data, size)), "fuzz");
    if (mount.status != FatStatus::ok) {
        if (mount.volume || mount.error.empty()) __builtin_trap();
        return 0;
    }
    const FatVolume& volume = *mount.volume;
    const zarn::host::FatSpace space = volume.free_space();
    if (space.free_clusters > space.total_clusters) __builtin_trap();
    Budget budget;
    walk(volume, FatVolume::root(), 0, budget);
    return 0;
}
