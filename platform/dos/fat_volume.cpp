#include "platform/dos/fat_volume.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>

#include "base/byte_order.h"
#include "platform/dos/ascii_case.h"
#include "platform/dos/fat_format.h"

namespace zarn::host {
namespace {

// DOS never lets a directory grow past this many entries.
constexpr uint32_t MAX_DIRECTORY_ENTRIES = 65536;

bool power_of_two(uint32_t n) { return n != 0 && (n & (n - 1)) == 0; }

// The 8.3 name of a directory entry as "NAME.EXT"; false when the name part
// is blank or holds a byte no name may have. Such a byte is damage, and
// passing it on could let a name such as "../../X" reach a host path.
bool entry_name(const uint8_t* e, char (&name)[13]) {
    const uint8_t* extension = e + ENTRY_BASE_BYTES;
    for (std::size_t i = 0; i < ENTRY_NAME_BYTES; ++i) {
        if (forbidden_in_name(e[i]) && !(i == 0 && e[i] == ENTRY_E5_NAME)) return false;
    }
    std::size_t base = ENTRY_BASE_BYTES;
    while (base > 0 && e[base - 1] == ' ') --base;
    std::size_t ext = ENTRY_EXTENSION_BYTES;
    while (ext > 0 && extension[ext - 1] == ' ') --ext;
    if (base == 0) return false;
    std::size_t n = 0;
    for (std::size_t i = 0; i < base; ++i) name[n++] = static_cast<char>(e[i]);
    if (e[0] == ENTRY_E5_NAME) name[0] = static_cast<char>(ENTRY_DELETED);
    if (ext > 0) {
        name[n++] = '.';
        for (std::size_t i = 0; i < ext; ++i) name[n++] = static_cast<char>(extension[i]);
    }
    name[n] = '\0';
    return true;
}

bool is_dot_entry(const uint8_t* e) {
    static constexpr char DOT[ENTRY_NAME_BYTES] = {'.', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};
    static constexpr char DOT_DOT[ENTRY_NAME_BYTES] = {'.', '.', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};
    return std::memcmp(e, DOT, ENTRY_NAME_BYTES) == 0 || std::memcmp(e, DOT_DOT, ENTRY_NAME_BYTES) == 0;
}

// Adds the live entries in `bytes` to `entries`; true when the end mark (a
// first byte of 0) was among them.
bool parse_entries(std::span<const uint8_t> bytes, std::vector<FatEntry>& entries) {
    for (std::size_t at = 0; at + DIRECTORY_ENTRY_BYTES <= bytes.size(); at += DIRECTORY_ENTRY_BYTES) {
        const uint8_t* e = bytes.data() + at;
        if (e[0] == ENTRY_END_MARK) return true;
        if (e[0] == ENTRY_DELETED) continue;
        const uint8_t attributes = e[ENTRY_ATTRIBUTES];
        if ((attributes & FAT_LONG_NAME_MASK) == FAT_LONG_NAME) continue;
        if ((attributes & FAT_VOLUME_LABEL) != 0) continue;
        if (is_dot_entry(e)) continue;
        FatEntry entry;
        if (!entry_name(e, entry.name)) continue;
        entry.attributes = attributes;
        entry.time = load_le16(e + ENTRY_TIME);
        entry.date = load_le16(e + ENTRY_DATE);
        entry.first_cluster = load_le16(e + ENTRY_FIRST_CLUSTER);
        entry.size = load_le32(e + ENTRY_SIZE);
        entries.push_back(entry);
    }
    return false;
}

// The bytes of the FAT that hold entries for the volume's clusters.
uint32_t fat_bytes(const FatGeometry& g) {
    const uint32_t entries = g.cluster_count + FIRST_DATA_CLUSTER;
    return g.type == FatType::fat12 ? (entries * 3 + 1) / 2 : entries * 2;
}

// The FAT's entry for `cluster`: the cluster after it in its chain, an end
// mark, or a free, bad or reserved mark.
uint32_t fat_entry(const FatGeometry& g, std::span<const uint8_t> fat, uint32_t cluster) {
    if (g.type == FatType::fat16) return load_le16(&fat[std::size_t{cluster} * 2]);
    return fat12_entry(fat.data(), cluster);
}

bool in_data_area(const FatGeometry& g, uint32_t cluster) {
    return cluster >= FIRST_DATA_CLUSTER && cluster < g.cluster_count + FIRST_DATA_CLUSTER;
}

// Where a walk along a cluster chain stopped.
enum class ChainStop : uint8_t {
    visit,     // the visit said so
    end_mark,  // the cluster visited last is the chain's last
    most,      // the most clusters asked for were visited, and the chain goes on
    damaged,   // the chain loops, or an entry is free, bad, reserved or out of range
};

// Walks the chain that begins at `first` (a cluster in the data area),
// calling visit(cluster) for each cluster in order until the visit returns
// false, the chain ends, or `most` clusters were visited. A cluster's entry
// is read after its visit, and is checked even at the last of `most`.
template <typename Visit>
ChainStop walk_chain(const FatGeometry& g, std::span<const uint8_t> fat, uint32_t first, uint64_t most, Visit visit) {
    const uint32_t end_mark = g.type == FatType::fat12 ? FAT12_FIRST_END_MARK : FAT16_FIRST_END_MARK;
    std::vector<bool> seen(g.cluster_count + FIRST_DATA_CLUSTER);
    uint32_t cluster = first;
    for (uint64_t walked = 1;; ++walked) {
        if (seen[cluster]) return ChainStop::damaged;  // the chain loops
        seen[cluster] = true;
        if (!visit(cluster)) return ChainStop::visit;
        const uint32_t next = fat_entry(g, fat, cluster);
        if (next >= end_mark) return ChainStop::end_mark;
        if (!in_data_area(g, next)) return ChainStop::damaged;
        if (walked == most) return ChainStop::most;
        cluster = next;
    }
}

}  // namespace

FileByteSource::~FileByteSource() { close(fd_); }

bool FileByteSource::read_at(uint64_t offset, std::span<uint8_t> out) const {
    if (offset > size_ || out.size() > size_ - offset) return false;
    std::size_t done = 0;
    while (done < out.size()) {
        const ssize_t n = pread(fd_, out.data() + done, out.size() - done, static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

bool MemoryByteSource::read_at(uint64_t offset, std::span<uint8_t> out) const {
    if (offset > bytes_.size() || out.size() > bytes_.size() - offset) return false;
    std::copy_n(bytes_.begin() + static_cast<std::ptrdiff_t>(offset), out.size(), out.begin());
    return true;
}

FatVolume::FatVolume(std::unique_ptr<ByteSource> source, const FatGeometry& geometry, std::vector<uint8_t> fat)
    : source_(std::move(source)), geometry_(geometry), fat_(std::move(fat)) {}

FatEntry FatVolume::root() {
    FatEntry entry;
    entry.attributes = FAT_DIRECTORY;
    return entry;
}

uint64_t FatVolume::cluster_offset(uint32_t cluster) const {
    return (uint64_t{geometry_.data_sector} + uint64_t{cluster - FIRST_DATA_CLUSTER} * geometry_.sectors_per_cluster) *
           geometry_.bytes_per_sector;
}

FatStatus FatVolume::follow_file_chain(const FatEntry& file) const {
    if (chain_.valid && chain_.first_cluster == file.first_cluster && chain_.size == file.size) return chain_.status;
    chain_.valid = true;
    chain_.first_cluster = file.first_cluster;
    chain_.size = file.size;
    chain_.clusters.clear();
    chain_.status = FatStatus::bad_chain;

    const uint32_t bytes = geometry_.cluster_bytes();
    const uint64_t needed = (uint64_t{file.size} + bytes - 1) / bytes;
    if (needed == 0) return chain_.status = FatStatus::ok;
    if (needed > geometry_.cluster_count || !in_data_area(geometry_, file.first_cluster)) return chain_.status;

    const ChainStop stop = walk_chain(geometry_, fat_, file.first_cluster, needed, [&](uint32_t cluster) {
        chain_.clusters.push_back(static_cast<uint16_t>(cluster));
        return true;
    });
    // A chain longer than the file is no harm; one that ends before it is.
    if (stop == ChainStop::damaged || chain_.clusters.size() != needed) return chain_.status;
    return chain_.status = FatStatus::ok;
}

FatRead FatVolume::read(const FatEntry& file, uint64_t offset, std::span<uint8_t> out) const {
    if (file.is_directory()) return {FatStatus::is_directory, 0};
    const FatStatus chain = follow_file_chain(file);
    if (chain != FatStatus::ok) return {chain, 0};
    if (offset >= file.size) return {FatStatus::ok, 0};
    const std::size_t count = static_cast<std::size_t>(std::min<uint64_t>(out.size(), file.size - offset));
    const uint32_t bytes = geometry_.cluster_bytes();
    std::size_t done = 0;
    while (done < count) {
        const uint64_t at = offset + done;
        const uint32_t within = static_cast<uint32_t>(at % bytes);
        const std::size_t n = std::min<std::size_t>(bytes - within, count - done);
        const uint64_t from = cluster_offset(chain_.clusters[at / bytes]) + within;
        if (from > source_->size() || n > source_->size() - from) return {FatStatus::beyond_image, 0};
        if (!source_->read_at(from, out.subspan(done, n))) return {FatStatus::io_error, 0};
        done += n;
    }
    return {FatStatus::ok, count};
}

FatStatus FatVolume::read_root(std::vector<uint8_t>& bytes) const {
    bytes.resize(std::size_t{geometry_.root_entries} * DIRECTORY_ENTRY_BYTES);
    const uint64_t from = uint64_t{geometry_.root_sector} * geometry_.bytes_per_sector;
    return source_->read_at(from, bytes) ? FatStatus::ok : FatStatus::io_error;
}

FatStatus FatVolume::read_subdirectory(uint16_t first_cluster, FatListing& listing) const {
    if (!in_data_area(geometry_, first_cluster)) return FatStatus::bad_chain;
    const uint32_t bytes = geometry_.cluster_bytes();
    const uint32_t most =
        std::min(geometry_.cluster_count, (MAX_DIRECTORY_ENTRIES * DIRECTORY_ENTRY_BYTES + bytes - 1) / bytes);
    std::vector<uint8_t> buffer(bytes);
    FatStatus status = FatStatus::ok;
    const ChainStop stop = walk_chain(geometry_, fat_, first_cluster, most, [&](uint32_t cluster) {
        const uint64_t from = cluster_offset(cluster);
        if (from > source_->size() || bytes > source_->size() - from) {
            status = FatStatus::beyond_image;
        } else if (!source_->read_at(from, buffer)) {
            status = FatStatus::io_error;
        }
        // The end mark among the entries ends the directory as well as its chain's end.
        return status == FatStatus::ok && !parse_entries(buffer, listing.entries);
    });
    switch (stop) {
        case ChainStop::visit: return status;
        case ChainStop::end_mark: return FatStatus::ok;
        case ChainStop::most:  // longer than any directory DOS makes
        case ChainStop::damaged: return FatStatus::bad_chain;
    }
    return FatStatus::bad_chain;
}

FatListing FatVolume::list(const FatEntry& directory) const {
    FatListing listing;
    if (!directory.is_directory()) {
        listing.status = FatStatus::not_directory;
    } else if (directory.first_cluster == 0) {
        std::vector<uint8_t> bytes;
        listing.status = read_root(bytes);
        if (listing.status == FatStatus::ok) parse_entries(bytes, listing.entries);
    } else {
        listing.status = read_subdirectory(directory.first_cluster, listing);
    }
    if (listing.status != FatStatus::ok) listing.entries.clear();
    return listing;
}

FatLookup FatVolume::find_in(const FatEntry& directory, std::string_view name) const {
    if (!directory.is_directory()) return {FatStatus::not_directory, {}};
    const FatListing listing = list(directory);
    if (listing.status != FatStatus::ok) return {listing.status, {}};
    const auto found = std::find_if(listing.entries.begin(), listing.entries.end(),
                                    [&](const FatEntry& e) { return same_name_ignoring_case(e.name_view(), name); });
    if (found == listing.entries.end()) return {FatStatus::not_found, {}};
    return {FatStatus::ok, *found};
}

FatLookup FatVolume::find(std::span<const std::string_view> names) const {
    FatLookup lookup{FatStatus::ok, root()};
    for (const std::string_view name : names) {
        lookup = find_in(lookup.entry, name);
        if (lookup.status != FatStatus::ok) return lookup;
    }
    return lookup;
}

FatSpace FatVolume::free_space() const {
    FatSpace space;
    space.total_clusters = geometry_.cluster_count;
    for (uint32_t cluster = FIRST_DATA_CLUSTER; in_data_area(geometry_, cluster); ++cluster) {
        if (fat_entry(geometry_, fat_, cluster) == FAT_FREE) ++space.free_clusters;
    }
    space.sectors_per_cluster = geometry_.sectors_per_cluster;
    space.bytes_per_sector = geometry_.bytes_per_sector;
    return space;
}

namespace {

// Geometry, or why there is none: a Result with the kind of failure beside
// the line, as FatMount.
struct Reading {
    FatStatus status = FatStatus::ok;
    std::string error;
    FatGeometry geometry;  // when ok
    bool ok() const { return error.empty(); }
};

Reading bad(const std::string& why) { return {FatStatus::bad_geometry, "bad disk geometry: " + why, {}}; }

// `g` with the areas and the cluster count filled in from the parameter
// block fields, when they make a FAT12 or FAT16 volume.
Reading lay_out(FatGeometry g) {
    if (g.bytes_per_sector < 512 || g.bytes_per_sector > 4096 || !power_of_two(g.bytes_per_sector)) {
        return bad("sector size " + std::to_string(g.bytes_per_sector));
    }
    if (!power_of_two(g.sectors_per_cluster) || g.cluster_bytes() > 65536) {
        return bad(std::to_string(g.sectors_per_cluster) + " sectors per cluster");
    }
    if (g.reserved_sectors == 0) return bad("no reserved sectors");
    if (g.fat_count == 0) return bad("no FAT");
    if (g.root_entries == 0) return bad("no root directory entries");
    if (g.sectors_per_fat == 0) return bad("no sectors per FAT");
    if (g.total_sectors == 0) return bad("no sectors");

    const uint32_t root_sectors =
        (uint32_t{g.root_entries} * DIRECTORY_ENTRY_BYTES + g.bytes_per_sector - 1) / g.bytes_per_sector;
    g.root_sector = g.reserved_sectors + uint32_t{g.fat_count} * g.sectors_per_fat;
    g.data_sector = g.root_sector + root_sectors;
    if (g.data_sector >= g.total_sectors) {
        return bad(std::to_string(g.total_sectors) + " sectors leave no room for data after sector " +
                   std::to_string(g.data_sector));
    }
    g.cluster_count = (g.total_sectors - g.data_sector) / g.sectors_per_cluster;
    if (g.cluster_count == 0) return bad("no data clusters");
    if (g.cluster_count >= FAT16_CLUSTER_LIMIT) {
        return {FatStatus::not_fat, std::to_string(g.cluster_count) + " clusters: not a FAT12 or FAT16 volume", {}};
    }
    g.type = g.cluster_count < FAT12_CLUSTER_LIMIT ? FatType::fat12 : FatType::fat16;
    if (fat_bytes(g) > uint32_t{g.sectors_per_fat} * g.bytes_per_sector) {
        return bad(std::to_string(g.sectors_per_fat) + " sectors per FAT are too few for " +
                   std::to_string(g.cluster_count) + " clusters");
    }
    return {FatStatus::ok, "", g};
}

// The geometry in the boot sector's BIOS parameter block.
Reading read_parameter_block(const uint8_t* b) {
    // A DOS boot sector opens with a jump over the parameter block; its media
    // descriptor is F0 or F8..FF.
    FatGeometry g;
    g.media = b[BOOT_MEDIA];
    if ((b[BOOT_JUMP] != 0xEB && b[BOOT_JUMP] != 0xE9) || (g.media != 0xF0 && g.media < 0xF8)) {
        return {FatStatus::not_fat, "not a FAT12 or FAT16 volume (no DOS boot sector)", {}};
    }
    g.bytes_per_sector = load_le16(b + BOOT_BYTES_PER_SECTOR);
    g.sectors_per_cluster = b[BOOT_SECTORS_PER_CLUSTER];
    g.reserved_sectors = load_le16(b + BOOT_RESERVED_SECTORS);
    g.fat_count = b[BOOT_FAT_COUNT];
    g.root_entries = load_le16(b + BOOT_ROOT_ENTRIES);
    const uint16_t total_16 = load_le16(b + BOOT_TOTAL_SECTORS_16);
    g.total_sectors = total_16 != 0 ? total_16 : load_le32(b + BOOT_TOTAL_SECTORS_32);
    g.sectors_per_fat = load_le16(b + BOOT_SECTORS_PER_FAT);
    if (g.sectors_per_fat == 0 && load_le32(b + BOOT_FAT32_SECTORS_PER_FAT) != 0)
        return {FatStatus::not_fat, "a FAT32 volume, not FAT12 or FAT16", {}};
    return lay_out(g);
}

// The floppies of DOS 1.x carry no parameter block; the media descriptor in
// the first FAT byte names one of these.
struct OldFloppy {
    uint8_t media;
    uint8_t sectors_per_cluster;
    uint16_t root_entries;
    uint16_t total_sectors;
    uint16_t sectors_per_fat;
};
constexpr OldFloppy OLD_FLOPPIES[] = {
    {0xFE, 1, 64, 320, 1},   // 160K
    {0xFC, 1, 64, 360, 2},   // 180K
    {0xFF, 2, 112, 640, 1},  // 320K
    {0xFD, 2, 112, 720, 2},  // 360K
};

// The geometry of an old floppy whose FAT begins with its media descriptor
// and whose image has that floppy's size exactly.
std::optional<FatGeometry> read_old_floppy(const ByteSource& source) {
    std::array<uint8_t, 3> fat{};
    if (source.size() < BOOT_SECTOR_BYTES + fat.size() || !source.read_at(BOOT_SECTOR_BYTES, fat) || fat[1] != 0xFF ||
        fat[2] != 0xFF)
        return std::nullopt;
    for (const OldFloppy& f : OLD_FLOPPIES) {
        if (f.media != fat[0] || uint64_t{f.total_sectors} * 512 != source.size()) continue;
        FatGeometry g;
        g.media = f.media;
        g.bytes_per_sector = 512;
        g.sectors_per_cluster = f.sectors_per_cluster;
        g.reserved_sectors = 1;
        g.fat_count = 2;
        g.root_entries = f.root_entries;
        g.total_sectors = f.total_sectors;
        g.sectors_per_fat = f.sectors_per_fat;
        Reading laid_out = lay_out(g);
        if (!laid_out.ok()) return std::nullopt;
        return laid_out.geometry;
    }
    return std::nullopt;
}

}  // namespace

FatMount mount_fat(std::unique_ptr<ByteSource> source, std::string_view name) {
    const auto fail = [&](FatStatus status, const std::string& why) {
        return FatMount{status, std::string(name) + ": " + why, std::nullopt};
    };
    const uint64_t image_size = source->size();
    if (image_size < BOOT_SECTOR_BYTES) {
        return fail(FatStatus::not_fat, "too small for a boot sector (" + std::to_string(image_size) + " bytes)");
    }
    std::array<uint8_t, BOOT_SECTOR_BYTES> boot{};
    if (!source->read_at(0, boot)) return fail(FatStatus::io_error, "cannot read the boot sector");
    const Reading reading = read_parameter_block(boot.data());
    const std::optional<FatGeometry> found =
        reading.ok() ? std::optional<FatGeometry>(reading.geometry) : read_old_floppy(*source);
    if (!found) return fail(reading.status, reading.error);
    const FatGeometry& g = *found;

    const uint64_t first_cluster_end = (uint64_t{g.data_sector} + g.sectors_per_cluster) * g.bytes_per_sector;
    if (image_size < first_cluster_end) {
        return fail(FatStatus::truncated, "image truncated: " + std::to_string(image_size) +
                                              " bytes, the first data cluster ends at " +
                                              std::to_string(first_cluster_end));
    }
    std::vector<uint8_t> fat(fat_bytes(g));
    if (!source->read_at(uint64_t{g.reserved_sectors} * g.bytes_per_sector, fat)) {
        return fail(FatStatus::io_error, "cannot read the FAT");
    }
    return FatMount{FatStatus::ok, "", FatVolume(std::move(source), g, std::move(fat))};
}

FatMount open_fat_image(const std::string& path, FileIdentity expected) {
    // Not waiting on a FIFO that stands there; refused below.
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0)
        return FatMount{FatStatus::cannot_open, "cannot open " + path + ": " + std::strerror(errno), std::nullopt};
    struct stat st {};
    uint64_t size = 0;
    const char* why = nullptr;
    if (fstat(fd, &st) != 0) {
        why = std::strerror(errno);
    } else if (expected.known() && identity_of(st) != expected) {
        why = "not the image that was mounted";
    } else if (S_ISREG(st.st_mode)) {
        size = static_cast<uint64_t>(st.st_size);
    } else if (!S_ISBLK(st.st_mode)) {
        why = "not a file or block device";
    } else if (ioctl(fd, BLKGETSIZE64, &size) != 0) {
        why = std::strerror(errno);
    }
    if (why != nullptr) {
        close(fd);
        return FatMount{FatStatus::cannot_open, path + ": " + why, std::nullopt};
    }
    return mount_fat(std::make_unique<FileByteSource>(fd, size), path);
}

std::string fat_volume_kind(const FatGeometry& geometry) {
    struct Floppy {
        uint64_t bytes;
        std::string_view name;
    };
    static constexpr std::array<Floppy, 7> FLOPPIES{{{163840, "160 KB"},
                                                     {184320, "180 KB"},
                                                     {368640, "360 KB"},
                                                     {737280, "720 KB"},
                                                     {1228800, "1.2 MB"},
                                                     {1474560, "1.44 MB"},
                                                     {2949120, "2.88 MB"}}};
    const uint64_t bytes = uint64_t{geometry.total_sectors} * geometry.bytes_per_sector;
    std::string size;
    for (const Floppy& floppy : FLOPPIES)
        if (floppy.bytes == bytes) size = floppy.name;
    if (size.empty())
        size = bytes % (1 << 20) == 0 ? std::to_string(bytes >> 20) + " MiB" : std::to_string(bytes >> 10) + " KiB";
    return std::string(geometry.type == FatType::fat12 ? "FAT12" : "FAT16") + " image of " + size;
}

}  // namespace zarn::host
