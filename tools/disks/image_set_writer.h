// Writing a disk set as floppy images: OUTDIR/disk1.img .. OUTDIR/disk4.img,
// each a 1.44 MB FAT12 image (tools/disks/fat_image_writer.h) holding the
// files of tools/disks/disk_layout.h that belong on that disk, under their
// names in capitals (INSTALL.EXE, _.QX1, ...) and labelled "ZARN DISK N".
// As with the directory set, the images are staged as
// tools/disks/staged_set.h says: written into a fresh directory beside
// OUTDIR that is renamed into place only when all four are complete, and
// removed should SIGINT, SIGTERM or SIGHUP end the program before.
//
// OUTDIR may be missing, an empty directory, or an earlier image set (a
// directory holding nothing but disk1.img .. disk4.img, each a floppy image
// that mkdisks made); an earlier set is replaced. Anything else is left
// alone and refused.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "tools/disks/disk_layout.h"
#include "tools/disks/disk_writer.h"
#include "tools/disks/staged_set.h"

namespace zarn {

// "disk1.img" .. "disk4.img".
constexpr std::string_view disk_image_name(int disk) {
    constexpr std::array<std::string_view, DISK_COUNT> NAMES = {"disk1.img", "disk2.img", "disk3.img", "disk4.img"};
    return NAMES[static_cast<size_t>(disk - 1)];
}

// earlier_disk_set here means an earlier image set.
OutputDirKind inspect_image_output_dir(const std::string& outdir);

// The one line that refuses OUTDIR when it is none of those.
std::string image_dir_refusal(const std::string& outdir);

// What an image set's directory holds: disk1.img .. disk4.img, each an
// image of mkdisks or, left by a run cut short, the start of one.
const SetShape& image_set_shape();

// Writes the four images; on failure OUTDIR is as it was, nothing of the new
// set is left, and the error says what went wrong. Should SIGINT, SIGTERM or
// SIGHUP end the program meanwhile, nothing of the new set is left either.
// `written` is called after each image, with its path.
SetOutcome write_image_set(const std::string& outdir, const DiskSetContents& contents,
                           const DiskFileWritten& written = {});

}  // namespace zarn
