// What `dos --list` shows of the drives it mounted: for each drive its
// letter and disks, for each disk what it is, its name in its set, the
// files at its root (with sizes) and whether it is the one in the drive,
// and the names of the set that are on no disk, with why.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "platform/dos/disk_set.h"
#include "platform/dos/drive_table.h"

namespace zarn::host {

using LeftOutByDrive = std::array<std::vector<LeftOut>, DRIVE_COUNT>;

std::string mount_listing(const DriveTable& table, const LeftOutByDrive& left_out);

}  // namespace zarn::host
