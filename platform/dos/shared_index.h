// Archive indexes built once per dos run and shared with every program it
// starts. `dos` indexes each archive when it mounts it; before its program
// starts, each index is written into an anonymous in-memory file that is
// then sealed (no write, no growing or shrinking, no new seal: nobody, dos
// included, can change it again) and whose descriptor every program
// inherits (ARCHIVE_INDEXES_VARIABLE lists them). A program finds the index
// of an archive there by what the archive file is (device, inode, size and
// modification time), checks every field as it reads it, and reads the
// members from the archive itself through it; it indexes an archive itself
// only when no index was shared for it. An archive rewritten in place since
// dos indexed it (the same device and inode, another size or time) keeps
// the names of the index shared for it, and none of its members reads.
#pragma once

#include <sys/types.h>

#include <ctime>
#include <optional>

#include "platform/dos/disk_archive.h"

namespace zarn::host {

inline constexpr char ARCHIVE_INDEXES_VARIABLE[] = "ZARN_ARCHIVE_INDEXES";

// What an archive file is on the host: an index holds while it stays so.
struct ArchiveKey {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    struct timespec modified {};
    bool operator==(const ArchiveKey& o) const {
        return device == o.device && inode == o.inode && size == o.size && modified.tv_sec == o.modified.tv_sec &&
               modified.tv_nsec == o.modified.tv_nsec;
    }
};

// The bytes of an index, and back; no index for bytes that do not hold a
// whole, sound one.
std::vector<uint8_t> encode_archive_index(const ArchiveIndex& index);
std::optional<ArchiveIndex> decode_archive_index(std::span<const uint8_t> bytes);

// For dos: shares `index` of the archive `key` with the programs started
// from now on (a sealed file, listed in the environment). False when it
// cannot be made; the programs then index that archive themselves.
bool share_archive_index(const ArchiveKey& key, const ArchiveIndex& index);

// The index shared for archive `key`, when dos shared one; checked whole.
std::optional<ArchiveIndex> shared_archive_index(const ArchiveKey& key);

// The index dos shared for the file of `key`'s device and inode when that
// file had another size or modification time: the archive was rewritten
// in place since dos indexed it. None when no such index was shared.
std::optional<ArchiveIndex> shared_index_of_rewritten(const ArchiveKey& key);

}  // namespace zarn::host
