/*
 * Checks an output directory and writes the four-disk set into it through staging. One shape,
 * built from the disk layout table, serves both the inspection of an existing directory and the
 * staging. A write inspects first, then stages each file in table order, and finishes only after
 * the last one succeeds.
 */
#include "tools/disks/disk_writer.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <string_view>

#include "platform/files/posix_files.h"
#include "tools/disks/staged_set.h"

namespace zarn {

namespace {

// The path of a disk file relative to the set: "disk1/_.QX1".
std::string relative_path(const DiskFile& file) {
    return std::string(disk_directory_name(file.disk)) + "/" + std::string(file.name);
}

}  // namespace

const SetShape& disk_set_shape() {
    // Built on the first call and kept, so the returned reference stays valid. The flag marks
    // directories: {"disk2", true}, then {"disk2/_.0XB", false}.
    static const SetShape shape = [] {
        SetShape made;
        for (int disk = 1; disk <= DISK_COUNT; ++disk)
            made.entries.push_back({std::string(disk_directory_name(disk)), true});
        for (const DiskFile& file : DISK_FILES) made.entries.push_back({relative_path(file), false});
        return made;
    }();
    return shape;
}

OutputDirKind inspect_output_dir(const std::string& outdir) { return inspect_set_dir(outdir, disk_set_shape()); }

std::string output_dir_refusal(const std::string& outdir) {
    // With a trailing slash, lstat would follow a symbolic link instead of looking at the link
    // itself.
    const std::string dir = without_trailing_slashes(outdir);
    struct stat st {};
    if (lstat(dir.c_str(), &st) != 0) {
        if (errno == ENOENT) return {};
        if (errno == ENOTDIR) {
            // Some directory on the way is not one: name the first.
            for (size_t slash = dir.find('/', 1); slash != std::string::npos; slash = dir.find('/', slash + 1)) {
                const std::string part = dir.substr(0, slash);
                // For "afile/sub" the first part is "afile"; stat follows links, so a link to a
                // directory passes.
                if (stat(part.c_str(), &st) == 0 && !S_ISDIR(st.st_mode))
                    return "cannot create " + dir + ": " + part + " is not a directory";
            }
        }
        return system_error("cannot look at " + dir);
    }
    if (S_ISDIR(st.st_mode)) {
        // Listed first so that an unreadable directory is reported with the system's reason.
        const HostResult<std::vector<std::string>> names = host::list_directory(dir);
        if (!names.ok()) return "cannot read " + dir + ": " + std::strerror(names.error);
    }
    if (inspect_output_dir(dir) == OutputDirKind::other)
        return dir + " exists and is neither empty nor an earlier disk set; it is left as it is";
    return {};
}

SetOutcome write_disk_set(const std::string& outdir, const DiskSetContents& contents, const DiskFileWritten& written) {
    const OutputDirKind kind = inspect_output_dir(outdir);
    if (kind == OutputDirKind::other) {
        const std::string refusal = output_dir_refusal(outdir);
        // The refusal comes from a second look at the directory, which may have changed since and
        // give "".
        return Failure{refusal.empty() ? without_trailing_slashes(outdir) + " cannot take a disk set" : refusal};
    }
    const StagingBegun begun = begin_staging(outdir, disk_set_shape());
    if (!begun.ok()) return Failure{begun.error};
    const Staging& staging = begun.value;
    // Contents pair with names by index alone.
    for (size_t i = 0; i < DISK_FILES.size(); ++i) {
        const std::string relative = relative_path(DISK_FILES[i]);
        const SetOutcome file = write_staged_file(staging, relative, contents[i].bytes, contents[i].mode);
        if (!file.ok()) {
            drop_staging(staging);
            return file;
        }
        // The callback gets the staged path, not the final one; an empty std::function would throw
        // if called.
        if (written) written(staged_path(staging, relative));
    }
    return finish_staging(staging, outdir, kind == OutputDirKind::earlier_disk_set);
}

}  // namespace zarn
