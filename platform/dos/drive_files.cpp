/*
 * Answers whether a looked-up path can be written and maps errno-style codes to DOS error codes.
 */
#include "platform/dos/drive_files.h"

namespace zarn::host {

// A path without a back end, as path_failure leaves it, counts as not writable.
bool DrivePath::writable() const { return files != nullptr && files->writable(); }

int16_t dos_error_of(int error, bool parent_exists) {
    switch (error) {
        case EROFS: return DOS_WRITE_PROTECT;
        case ENOENT: return parent_exists ? DOS_FILE_NOT_FOUND : DOS_PATH_NOT_FOUND;
        case ENOTDIR:
        case ENAMETOOLONG: return DOS_PATH_NOT_FOUND;
        case EMFILE:
        case ENFILE: return DOS_TOO_MANY_OPEN_FILES;
        case EIO: return DOS_DATA_ERROR;
        default: return DOS_ACCESS_DENIED;
    }
}

}  // namespace zarn::host
