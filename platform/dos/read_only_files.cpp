/*
 * Turns the steps of a lookup on a disk that refuses writes into one DrivePath: take is called for
 * each step until it returns false, then finish once.
 */
#include "platform/dos/read_only_files.h"

namespace zarn::host {

namespace {

std::string join_names(const std::vector<std::string>& names) {
    std::string out;
    for (const std::string& name : names) {
        if (!out.empty()) out += '\\';
        out += name;
    }
    return out;
}

}  // namespace

std::unique_ptr<WholeFilePlace> ReadOnlyFiles::whole_file_place(const DrivePath&) const {
    return refusing_place(EROFS);
}

bool NameWalk::take(LookupStep& found, size_t name_count) {
    switch (found.kind) {
        case StepKind::file: out.kind = NodeKind::file; break;
        case StepKind::directory: out.kind = NodeKind::directory; break;
        default:
            out.kind = NodeKind::missing;
            // With A\B\C asked for and C missing, spelled holds two names and 2 + 1 is 3, so the
            // parent exists; with B missing it does not.
            out.parent_exists = found.kind == StepKind::missing && spelled.size() + 1 == name_count;
            return false;
    }
    spelled.push_back(std::move(found.spelled));
    return true;
}

DrivePath NameWalk::finish(const std::vector<std::string>& names) {
    for (size_t i = spelled.size(); i < names.size(); ++i) spelled.push_back(names[i]);
    out.below_root = join_names(spelled);
    // Moves the member out, so the walk is spent after this call.
    return std::move(out);
}

}  // namespace zarn::host
