// The back end of a FAT12/FAT16 volume (platform/dos/fat_volume.h), from
// an image file or block device, or an image held in memory (an archive's
// image member): read-only. Lookups ignore case; a damaged directory on the
// way is status damaged and a damaged file fails its read with EIO ("Data
// error reading drive A"). Free space is the volume's own geometry with no
// free cluster. The image is only ever opened O_RDONLY.
#pragma once

#include <memory>

#include "platform/dos/drive_files.h"
#include "platform/dos/fat_volume.h"

namespace zarn::host {

std::shared_ptr<const DriveFiles> image_drive_files(FatVolume volume);

}  // namespace zarn::host
