#include "tools/disks/image_set_writer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <span>
#include <vector>

#include "platform/files/posix_files.h"
#include "tools/disks/fat_image_writer.h"

namespace zarn {

namespace {

// The bytes at the start of the file, up to head.size(); -1 when it cannot be read.
ssize_t read_head(const std::string& path, std::span<char> head) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return -1;
    const ssize_t got = pread(fd, head.data(), head.size(), 0);
    close(fd);
    return got;
}

// The boot sector's jump, then the maker's name.
constexpr size_t OEM_NAME_AT = 3;

// A regular file of a floppy's size whose boot sector names mkdisks as its maker.
bool is_own_image(const std::string& path) {
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) ||
        static_cast<uint64_t>(st.st_size) != FLOPPY_IMAGE_BYTES)
        return false;
    std::array<char, OEM_NAME_AT + FLOPPY_OEM_NAME.size()> head{};
    return read_head(path, head) == static_cast<ssize_t>(head.size()) &&
           std::string_view(head.data() + OEM_NAME_AT, FLOPPY_OEM_NAME.size()) == FLOPPY_OEM_NAME;
}

// An image of ours, or the start of one that a run cut short: no larger than
// a floppy, and as far as it goes, the maker's name in its boot sector.
bool may_be_own_image(const std::string& path) {
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || static_cast<uint64_t>(st.st_size) > FLOPPY_IMAGE_BYTES)
        return false;
    std::array<char, OEM_NAME_AT + FLOPPY_OEM_NAME.size()> head{};
    const ssize_t got = read_head(path, head);
    if (got < 0) return false;
    const size_t name_bytes = static_cast<size_t>(got) > OEM_NAME_AT ? static_cast<size_t>(got) - OEM_NAME_AT : 0;
    return std::string_view(head.data() + OEM_NAME_AT, name_bytes) == FLOPPY_OEM_NAME.substr(0, name_bytes);
}

}  // namespace

OutputDirKind inspect_image_output_dir(const std::string& outdir) {
    // An earlier set is whole: every image in it complete.
    static const SetShape earlier = [] {
        SetShape made = image_set_shape();
        made.may_be_written_here = is_own_image;
        return made;
    }();
    return inspect_set_dir(outdir, earlier);
}

std::string image_dir_refusal(const std::string& outdir) {
    return outdir + " exists and is neither empty nor an earlier set of disk images; it is left as it is";
}

const SetShape& image_set_shape() {
    static const SetShape shape = [] {
        SetShape made;
        for (int disk = 1; disk <= DISK_COUNT; ++disk)
            made.entries.push_back({std::string(disk_image_name(disk)), false});
        made.may_be_written_here = may_be_own_image;
        return made;
    }();
    return shape;
}

SetOutcome write_image_set(const std::string& outdir, const DiskSetContents& contents, const DiskFileWritten& written) {
    const OutputDirKind kind = inspect_image_output_dir(outdir);
    if (kind == OutputDirKind::other) return Failure{image_dir_refusal(without_trailing_slashes(outdir))};
    const StagingBegun begun = begin_staging(outdir, image_set_shape());
    if (!begun.ok()) return Failure{begun.error};
    const Staging& staging = begun.value;
    for (int disk = 1; disk <= DISK_COUNT; ++disk) {
        std::vector<std::string> names;
        std::vector<FloppyFile> files;
        names.reserve(DISK_FILES.size());
        for (size_t i = 0; i < DISK_FILES.size(); ++i) {
            if (DISK_FILES[i].disk != disk) continue;
            names.push_back(floppy_name(DISK_FILES[i].name));
            files.push_back({names.back(), contents[i].bytes});
        }
        const FloppyImage image = make_floppy_image(files, "ZARN DISK " + std::to_string(disk));
        const std::string_view name = disk_image_name(disk);
        const SetOutcome file =
            image.ok() ? write_staged_file(staging, name, image.value, 0644)
                       : SetOutcome(Failure{"cannot make " + staged_path(staging, name) + ": " + image.error});
        if (!file.ok()) {
            drop_staging(staging);
            return file;
        }
        if (written) written(staged_path(staging, name));
    }
    return finish_staging(staging, outdir, kind == OutputDirKind::earlier_disk_set);
}

}  // namespace zarn
