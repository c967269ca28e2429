// What a disk file is by its content and its name, for the line that
// refuses one that mounts neither as a FAT volume nor as an archive: a
// damaged or truncated archive, a floppy image whose boot sector does not
// make a volume, or something else altogether (a text, a picture, a
// program), said as such and never in boot-sector words.
//
// The content is told by signatures at fixed places in the first bytes, by
// a start that only a boot sector has, by a floppy's exact size, and by
// bytes that only text has; the name by its extension.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/dos/archive_files.h"
#include "platform/dos/fat_volume.h"

namespace zarn::host {

enum class ContentKind : uint8_t {
    unknown,  // nothing in it tells
    image,    // a boot sector's jump, an old floppy's FAT, or a floppy's size exactly
    archive,  // the signature of an archive or compression that dos reads
    other,    // something else that it tells: empty, text, a picture, a program...
};

struct DiskContent {
    ContentKind kind = ContentKind::unknown;
    // What it is, in a few words: the archive's format ("zip"), or what the
    // other thing is ("PNG image", "text"); "" for an image or unknown.
    std::string_view format;
    // For an archive: what its own bytes show is wrong, in a few words
    // ("directory missing: cut short?"); "" when they show nothing.
    std::string_view damage;
};

// What the first bytes of the regular file open on `fd`, and its size, say
// it is (read with pread: the descriptor's offset is left alone).
DiskContent disk_content(int fd);

// The archive format a name ends in ("zip", "tar.gz", ignoring case), or ""
// when it ends in none of those archives and compressed files come as.
std::string_view archive_extension(std::string_view name);

// The one line that refuses regular file `path` (given as `given`, which
// begins the line), which mounts neither as a FAT volume (`fat` says why)
// nor as an archive (`archive` says why): a refusal by the archive's own
// rules (a member that leads out, a link...) as the archive says it;
// "damaged or truncated archive (FORMAT): REASON" for what looks like an
// archive, by its content or (when its content tells nothing) by its name
// (or, when the archive library could not be loaded, the line that says
// so);
// the FAT reader's line for what looks like an image, by its start, its
// size or its name; else "neither an archive nor a floppy image (WHAT)",
// the parenthesis only when the content tells what it is.
std::string refusal_of_file(const std::string& path, std::string_view given, const FatMount& fat,
                            const ArchiveMount& archive);

}  // namespace zarn::host
