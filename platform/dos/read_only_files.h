// What the disks that are never written (an image, a disk in an archive)
// share: every write refused in one place with EROFS, DOS's write-protect
// error, and the lookup of DOS names in directories that the disk's own
// step searches.
#pragma once

#include <string>
#include <vector>

#include "platform/dos/drive_files.h"

namespace zarn::host {

// The base of a disk that is never written: every write is refused here,
// with EROFS; there is no host directory to work in and no host file.
class ReadOnlyFiles : public DriveFiles {
public:
    bool writable() const final { return false; }
    HostResult<std::unique_ptr<DriveWriter>> open_for_writing(const DrivePath&, WriteMode) const final {
        return HostError{EROFS};
    }
    int make_directory(const DrivePath&) const final { return EROFS; }
    int remove_directory(const DrivePath&) const final { return EROFS; }
    int delete_file(const DrivePath&) const final { return EROFS; }
    int rename(const DrivePath&, const DrivePath&) const final { return EROFS; }
    std::unique_ptr<WholeFilePlace> whole_file_place(const DrivePath&) const final;
    int enter(const DrivePath& directory) const final { return directory.kind == NodeKind::directory ? 0 : ENOTDIR; }
    HostResult<int> open_work_directory(const DrivePath&) const final { return HostError{ENOTSUP}; }
    FileIdentity identity_of(const DrivePath&) const final { return {}; }
};

// One step of a lookup on a read-only disk: what the name asked for is in
// the directory the walk has reached, with the name as the disk spells it.
enum class StepKind : uint8_t { file, directory, missing, not_directory, damaged };
struct LookupStep {
    StepKind kind = StepKind::missing;
    std::string spelled;
};

// What the walk has made of the names so far; the body of walk_disk_names
// that does not depend on the step.
struct NameWalk {
    NameWalk() {
        out.kind = NodeKind::directory;  // the root
        out.parent_exists = true;
    }
    DrivePath out;
    std::vector<std::string> spelled;
    // Takes one step's result; false when the walk ends here.
    bool take(LookupStep& found, size_t name_count);
    DrivePath finish(const std::vector<std::string>& names);
};

// A lookup on a disk whose directories `step` searches, ignoring case: it
// is given the names outermost first, and each call goes on from where the
// last one found a directory. The names found take the disk's spelling; the
// first one missing and those after it keep the name as given. The walk
// stops at the first name not found as a directory; damage on the way is
// status damaged. Drive, files and the node are left to the caller.
template <typename Step>
DrivePath walk_disk_names(const std::vector<std::string>& names, Step&& step) {
    NameWalk walk;
    for (const std::string& name : names) {
        if (walk.out.kind != NodeKind::directory) {
            // A name inside a file: the path leads nowhere.
            walk.out.kind = NodeKind::missing;
            walk.out.parent_exists = false;
            break;
        }
        LookupStep found = step(name);
        if (found.kind == StepKind::damaged) return path_failure<DrivePath>(PathStatus::damaged);
        if (!walk.take(found, names.size())) break;
    }
    return walk.finish(names);
}

}  // namespace zarn::host
