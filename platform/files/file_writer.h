// A file open for writing, whatever holds it: a host descriptor here, a
// drive's back end (platform/dos/drive_files.h) or a whole-file write
// (whole_file.h). Each step returns 0 or the errno-style code of its failure
// (base/result.h).
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <span>

namespace zarn::host {

class FileWriter {
public:
    virtual ~FileWriter() = default;
    // Writes all of `data` after what was written before (EIO for a write
    // that wrote nothing).
    virtual int write(std::span<const uint8_t> data) = 0;
    // Writes all of `data` at `offset`, leaving where write goes on as it was.
    virtual int write_at(uint64_t offset, std::span<const uint8_t> data) = 0;
    // Gives the file permission bits `mode` (0777 at most: set-id and sticky
    // bits are dropped), whatever the umask.
    virtual int set_mode(unsigned mode) = 0;
    // Gives the file owner `owner` and group `group` (EPERM where this user
    // may not).
    virtual int set_owner(uid_t owner, gid_t group) = 0;
    // Closes the file: the code of a write-back that failed. Called by the
    // destructor when not called before; a second call does nothing.
    virtual int close() = 0;
};

// A writer over host descriptor `fd`, which it owns from now on.
std::unique_ptr<FileWriter> descriptor_writer(int fd);

}  // namespace zarn::host
