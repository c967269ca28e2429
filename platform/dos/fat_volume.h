// A FAT12 or FAT16 volume in a raw sector image (a floppy image file or a
// block device), read-only. The volume starts at byte 0 of the image; its
// geometry comes from the boot sector's BIOS parameter block (or, on the
// 160K to 360K floppies of DOS 1.x that have none, from the media
// descriptor in the FAT), and FAT12 or FAT16 follows from the cluster count,
// as DOS decides it.
//
// Damaged images are refused at mount or make the one operation fail: a
// cluster chain that loops, ends early, or runs into a free, bad or
// out-of-range cluster never yields data, and a read never returns fewer
// bytes than the file holds at that offset as a success.
//
// A FatVolume is not for use from several threads at once (reads share a
// cache of the last file's cluster chain).
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos/fat_format.h"
#include "platform/files/file_identity.h"

namespace zarn::host {

// Where a volume's bytes come from.
class ByteSource {
public:
    virtual ~ByteSource() = default;
    virtual uint64_t size() const = 0;
    // Fills `out` from `offset` on; false when any of it cannot be read.
    virtual bool read_at(uint64_t offset, std::span<uint8_t> out) const = 0;
};

// An image file or block device, open read-only; closes it at the end.
class FileByteSource final : public ByteSource {
public:
    FileByteSource(int fd, uint64_t size) : fd_(fd), size_(size) {}
    ~FileByteSource() override;
    FileByteSource(const FileByteSource&) = delete;
    FileByteSource& operator=(const FileByteSource&) = delete;

    uint64_t size() const override { return size_; }
    bool read_at(uint64_t offset, std::span<uint8_t> out) const override;

private:
    int fd_;
    uint64_t size_;
};

// Bytes in memory that outlive the volume.
class MemoryByteSource final : public ByteSource {
public:
    explicit MemoryByteSource(std::span<const uint8_t> bytes) : bytes_(bytes) {}
    uint64_t size() const override { return bytes_.size(); }
    bool read_at(uint64_t offset, std::span<uint8_t> out) const override;

private:
    std::span<const uint8_t> bytes_;
};

enum class FatStatus : uint8_t {
    ok,
    // mounting
    cannot_open,   // the image cannot be opened or sized
    not_fat,       // no FAT12 or FAT16 boot sector
    bad_geometry,  // a boot sector whose fields do not make a volume
    truncated,     // the image ends before the first data cluster
    // lookups and reads
    not_found,
    not_directory,  // a directory operation on a file, or a file inside a path
    is_directory,   // a file read of a directory
    bad_chain,      // the cluster chain is damaged: loops, ends early, free, bad or out-of-range clusters
    beyond_image,   // the data lies past the end of a truncated image
    io_error,       // the image could not be read
};

enum class FatType : uint8_t { fat12, fat16 };

struct FatGeometry {
    FatType type = FatType::fat12;
    uint16_t bytes_per_sector = 0;
    uint8_t sectors_per_cluster = 0;
    uint16_t reserved_sectors = 0;
    uint8_t fat_count = 0;
    uint16_t root_entries = 0;
    uint32_t total_sectors = 0;
    uint16_t sectors_per_fat = 0;
    uint8_t media = 0;
    uint32_t root_sector = 0;    // first sector of the root directory
    uint32_t data_sector = 0;    // first sector of cluster 2
    uint32_t cluster_count = 0;  // data clusters, numbered 2 .. cluster_count + 1

    uint32_t cluster_bytes() const { return uint32_t{bytes_per_sector} * sectors_per_cluster; }
};

// A file or directory as its directory entry has it.
struct FatEntry {
    char name[13] = {};  // "NAME.EXT", NUL-terminated; "" for the root
    uint8_t attributes = 0;
    uint16_t time = 0;  // DOS packed time and date of the last write
    uint16_t date = 0;
    uint16_t first_cluster = 0;  // 0: no clusters (an empty file; for a directory, the root)
    uint32_t size = 0;

    std::string_view name_view() const { return name; }
    bool is_directory() const { return (attributes & FAT_DIRECTORY) != 0; }
    bool is_read_only() const { return (attributes & FAT_READ_ONLY) != 0; }
};

struct FatListing {
    FatStatus status = FatStatus::ok;
    std::vector<FatEntry> entries;  // in directory order
};

struct FatLookup {
    FatStatus status = FatStatus::ok;
    FatEntry entry;
};

struct FatRead {
    FatStatus status = FatStatus::ok;
    std::size_t count = 0;  // bytes read; less than asked only at the end of the file
};

// For a DOS free-space query.
struct FatSpace {
    uint32_t total_clusters = 0;
    uint32_t free_clusters = 0;
    uint16_t sectors_per_cluster = 0;
    uint16_t bytes_per_sector = 0;
};

struct FatMount;

// A mounted volume; mount_fat makes them.
class FatVolume {
public:
    const FatGeometry& geometry() const { return geometry_; }

    // The root directory as an entry: a directory with first cluster 0, as
    // ".." entries name it.
    static FatEntry root();

    // The entries of a directory, less deleted entries, long-name entries,
    // the volume label, "." and "..", and entries whose names hold bytes
    // that DOS allows in no name (such as '/', '.' or control characters).
    FatListing list(const FatEntry& directory) const;

    // The entry named `name` in `directory`, matched without regard to
    // ASCII case: not_directory when `directory` is a file.
    FatLookup find_in(const FatEntry& directory, std::string_view name) const;

    // The entry a path of names below the root leads to, each name found
    // in the one before by find_in; the root for an empty path.
    FatLookup find(std::span<const std::string_view> names) const;
    FatLookup find(std::initializer_list<std::string_view> names) const {
        return find(std::span<const std::string_view>(names.begin(), names.size()));
    }

    // Up to out.size() bytes of the file from `offset` on, like pread: the
    // count is short only at the end of the file, 0 at or past it.
    FatRead read(const FatEntry& file, uint64_t offset, std::span<uint8_t> out) const;

    // Free clusters are those whose entry in the first FAT is 0.
    FatSpace free_space() const;

private:
    friend FatMount mount_fat(std::unique_ptr<ByteSource> source, std::string_view name);
    FatVolume(std::unique_ptr<ByteSource> source, const FatGeometry& geometry, std::vector<uint8_t> fat);

    struct Chain {
        bool valid = false;
        uint16_t first_cluster = 0;
        uint32_t size = 0;
        FatStatus status = FatStatus::ok;
        std::vector<uint16_t> clusters;
    };

    FatStatus follow_file_chain(const FatEntry& file) const;
    FatStatus read_root(std::vector<uint8_t>& bytes) const;
    FatStatus read_subdirectory(uint16_t first_cluster, FatListing& listing) const;
    uint64_t cluster_offset(uint32_t cluster) const;

    std::unique_ptr<ByteSource> source_;
    FatGeometry geometry_;
    std::vector<uint8_t> fat_;  // the first FAT, as far as it holds entries for the clusters
    mutable Chain chain_;       // the last file's chain
};

// A Result (base/result.h) with the kind of failure beside the line.
struct FatMount {
    FatStatus status = FatStatus::ok;
    std::string error;                // one line for "dos: <error>" when not ok
    std::optional<FatVolume> volume;  // when ok
    bool ok() const { return error.empty(); }
};

// Mounts the volume in `source`; `name` stands for it in the error.
FatMount mount_fat(std::unique_ptr<ByteSource> source, std::string_view name);

// Opens an image file or block device read-only and mounts it; when
// `expected` is known, only if it is that file (device and inode).
FatMount open_fat_image(const std::string& path, FileIdentity expected = {});

// What a volume is, in a few words: "FAT12 image of 1.44 MB" (a floppy's
// size as floppies are named), "FAT16 image of 32 MiB".
std::string fat_volume_kind(const FatGeometry& geometry);

}  // namespace zarn::host
