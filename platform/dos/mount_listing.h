// What `dos --list` shows of the drives it mounted: for each drive its
// letter and disks, for each disk what it is, its name in its set, the
// files at its root (with sizes) and whether it is the one in the drive,
// and the names of the set that are on no disk, with why.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos/disk_set.h"
#include "platform/dos/drive_table.h"

namespace zarn::host {

using LeftOutByDrive = std::array<std::vector<LeftOut>, DRIVE_COUNT>;

// How a disk's file name is shown: `cp437` for a FAT volume's names (to be
// shown as their glyphs); every name, whatever its bytes, is made visible.
using NameText = std::string (*)(std::string_view name, bool cp437);

std::string mount_listing(const DriveTable& table, const LeftOutByDrive& left_out, NameText name_text);

}  // namespace zarn::host
