/*
 * Serves a FAT volume as a drive's read-only back end. A lookup walks the path's names down from
 * the volume's root and leaves the entry it ended on in the DrivePath's node; open and list take
 * that entry back out, so they need a path that was looked up here. An opened file borrows the
 * volume and shares ownership of the back end that holds it.
 */
#include "platform/dos/image_files.h"

#include <algorithm>

#include "platform/dos/read_only_files.h"

namespace zarn::host {

namespace {

class ImageFile final : public DriveFile {
public:
    ImageFile(std::shared_ptr<const DriveFiles> owner, const FatVolume& volume, const FatEntry& entry)
        : owner_(std::move(owner)), volume_(volume), entry_(entry) {}

    HostResult<size_t> read(std::span<uint8_t> out) override {
        // The offset moves only after a good read, so a failed one leaves the position where it
        // was.
        const FatRead got = volume_.read(entry_, offset_, out);
        if (got.status != FatStatus::ok) return HostError{EIO};
        offset_ += got.count;
        return got.count;
    }
    unsigned mode() const override { return entry_.is_read_only() ? 0444 : 0644; }

private:
    std::shared_ptr<const DriveFiles> owner_;  // keeps the volume open
    const FatVolume& volume_;
    FatEntry entry_;
    uint64_t offset_ = 0;
};

class ImageFiles final : public ReadOnlyFiles {
public:
    explicit ImageFiles(FatVolume volume) : volume_(std::move(volume)) {}

    std::string what() const override { return fat_volume_kind(volume_.geometry()); }
    bool names_in_cp437() const override { return true; }

    // Mounted, it is in memory or open: it stays readable.
    bool reachable() const override { return true; }

    DrivePath look_up(const DosPathNames& parsed) const override {
        FatEntry at = FatVolume::root();
        // `at` is the directory the next name is sought in and moves only when a name is found:
        // for GAMES\ZARN, GAMES is sought in the root, then ZARN in the entry of GAMES.
        DrivePath out = walk_disk_names(parsed.names, [&](const std::string& name) {
            const FatLookup found = volume_.find_in(at, name);
            switch (found.status) {
                case FatStatus::ok:
                    at = found.entry;
                    return LookupStep{found.entry.is_directory() ? StepKind::directory : StepKind::file,
                                      std::string(found.entry.name_view())};
                case FatStatus::not_found: return LookupStep{StepKind::missing, {}};
                case FatStatus::not_directory: return LookupStep{StepKind::not_directory, {}};
                default: return LookupStep{StepKind::damaged, {}};
            }
        });
        // After a miss `at` is still the last entry found, not what the path names, so the node is
        // left unset.
        if (out.kind != NodeKind::missing) out.node.put(at);
        return out;
    }

    HostResult<std::unique_ptr<DriveFile>> open(const DrivePath& file) const override {
        if (file.kind != NodeKind::file) return HostError{file.kind == NodeKind::directory ? EISDIR : ENOENT};
        // `file.files` must be the back end that holds `volume_`: the new file keeps only a
        // reference to the volume, and this shared pointer is what keeps it valid.
        return std::unique_ptr<DriveFile>(std::make_unique<ImageFile>(file.files, volume_, file.node.get<FatEntry>()));
    }

    HostResult<std::vector<DriveEntry>> list(const DrivePath& directory) const override {
        if (directory.kind != NodeKind::directory) return HostError{ENOTDIR};
        const FatListing listing = volume_.list(directory.node.get<FatEntry>());
        if (listing.status != FatStatus::ok) return HostError{EIO};
        std::vector<DriveEntry> out;
        for (const FatEntry& e : listing.entries)
            out.push_back({std::string(e.name_view()), e.is_directory(), e.is_directory() ? 0 : e.size});
        return out;
    }

    // The volume's own geometry, and no free cluster: an image cannot be
    // written, so a program asking where it may write (the installer's drive
    // survey) must not be offered it, however much room the volume has.
    HostResult<disk_free_info> free_space(const FreeSpaceQuery&) const override {
        const FatGeometry& g = volume_.geometry();
        disk_free_info info{};
        // Capped because the field has 16 bits: a bare cast would turn 70000 clusters into 4464.
        info.total_clusters = static_cast<uint16_t>(std::min<uint32_t>(g.cluster_count, 0xFFFF));
        info.free_clusters = 0;
        info.sectors_per_cluster = g.sectors_per_cluster;
        info.bytes_per_sector = g.bytes_per_sector;
        return info;
    }

private:
    FatVolume volume_;
};

}  // namespace

std::shared_ptr<const DriveFiles> image_drive_files(FatVolume volume) {
    return std::make_shared<ImageFiles>(std::move(volume));
}

}  // namespace zarn::host
