// What a file is on the host, whatever its names: its device and inode.
#pragma once

#include <sys/stat.h>

#include <cstdint>

namespace zarn::host {

// Two known identities that are equal are one file; {0, 0} is none known.
struct FileIdentity {
    uint64_t device = 0;
    uint64_t inode = 0;
    bool known() const { return device != 0 || inode != 0; }
    bool operator==(const FileIdentity&) const = default;
};

// The identity of what `st` describes.
inline FileIdentity identity_of(const struct stat& st) {
    return {static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
}

}  // namespace zarn::host
