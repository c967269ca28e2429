// A 1.44 MB floppy image with a FAT12 file system, made in memory: the
// standard geometry of a 3.5" high-density disk (512-byte sectors, one a
// cluster, one reserved sector, two FATs of 9 sectors, 224 root entries,
// 2880 sectors, media 0xF0, 18 sectors a track, 2 heads), a boot sector
// whose code only says that this is not a system disk, an optional volume
// label, and the given files in the root directory, each in contiguous
// clusters in the order given.
//
// The image depends on nothing but its arguments: every file and the label
// carry one fixed date, and the volume serial is a hash of the contents, so
// the same files give the same bytes.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "platform/dos/fat_format.h"

namespace zarn {

inline constexpr uint32_t FLOPPY_SECTOR_BYTES = 512;
inline constexpr uint32_t FLOPPY_SECTORS = 2880;
inline constexpr uint64_t FLOPPY_IMAGE_BYTES = uint64_t{FLOPPY_SECTORS} * FLOPPY_SECTOR_BYTES;  // 1,474,560
inline constexpr uint32_t FLOPPY_ROOT_ENTRIES = 224;
// Sectors before the first data cluster: the boot sector, two FATs of 9
// sectors and 14 sectors of root directory.
inline constexpr uint32_t FLOPPY_DATA_SECTOR =
    1 + 2 * 9 + FLOPPY_ROOT_ENTRIES * host::DIRECTORY_ENTRY_BYTES / FLOPPY_SECTOR_BYTES;
inline constexpr uint32_t FLOPPY_DATA_CLUSTERS = FLOPPY_SECTORS - FLOPPY_DATA_SECTOR;  // 2847

// The name the boot sector gives its maker; mkdisks knows its own images by it.
inline constexpr std::string_view FLOPPY_OEM_NAME = "MKDISKS ";

// Every file and the label are dated 1993-11-05 10:00:00.
inline constexpr uint16_t FLOPPY_FILE_DATE = (1993 - 1980) << 9 | 11 << 5 | 5;
inline constexpr uint16_t FLOPPY_FILE_TIME = 10 << 11;

struct FloppyFile {
    std::string_view name;  // a DOS 8.3 name in capitals, e.g. "INSTALL.EXE"
    std::span<const uint8_t> bytes;
};

// The image's FLOPPY_IMAGE_BYTES bytes, or what is wrong.
using FloppyImage = Result<std::vector<uint8_t>>;

// The image; fails when a name is no DOS 8.3 name in capitals, two names are
// the same, the label is not up to 11 capitals, digits or spaces, or the
// files do not fit.
FloppyImage make_floppy_image(std::span<const FloppyFile> files, std::string_view label);

// A host file name as it is written on a floppy: "install.exe" -> "INSTALL.EXE".
std::string floppy_name(std::string_view host_name);

}  // namespace zarn
