/*
 * Turns a shared library's name into a table of typed function pointers, filled by looking each
 * function up by its symbol name. The loader opens the library, passes one marker for the first
 * absent symbol through the lookups, and hands the table over only if that marker is still null;
 * otherwise it returns one line of text saying what failed and which package to install. The
 * accessor at the end runs the loader once per process and gives every caller a pointer to the
 * same table, or the same failure.
 */
#include "platform/dos/archive_library.h"

#include <dlfcn.h>

#include <string>

namespace zarn::host {

namespace {

// The symbol `name` of the library open on `handle` into `slot`; `missing`
// names the first symbol that is not there, and then nothing more is looked
// up.
template <typename Function>
void resolve(void* handle, const char* name, Function& slot, const char*& missing) {
    // Keeps the first absent name: later calls return here and leave their slots null, so the
    // message names one symbol however many are absent.
    if (missing != nullptr) return;
    // dlsym returns an untyped pointer; the cast gives it the type deduced from the slot, so
    // nothing checks the symbol's real signature.
    slot = reinterpret_cast<Function>(dlsym(handle, name));
    if (slot == nullptr) missing = name;
}

}  // namespace

Result<ArchiveLibrary> load_archive_library(const char* soname) {
    // One operand must be a std::string, since two C strings cannot be added with +. With the
    // default soname a failure reads "archives cannot be read: libarchive.so.13 cannot be loaded
    // (install the package libarchive13)".
    const std::string lead = std::string("archives cannot be read: ") + soname;
    const std::string remedy = std::string(" (install the package ") + ARCHIVE_PACKAGE + ")";
    // RTLD_LOCAL: its symbols serve this table only, never another library
    // loaded later.
    void* handle = dlopen(soname, RTLD_NOW | RTLD_LOCAL);
    // RTLD_NOW binds the library's undefined functions during dlopen, so one that cannot be bound
    // shows up here and not at some later call.
    if (handle == nullptr) return Failure{lead + " cannot be loaded" + remedy};
    ArchiveLibrary lib;
    const char* missing = nullptr;
    // clang-format off
    resolve(handle, "archive_read_new", lib.read_new, missing);
    // Each name must match its slot by hand. The slot's type is deduced, so a name paired with the
    // wrong slot still compiles and would call the wrong function. A function added to the struct
    // needs a line here too, or its slot stays null in a table reported as good.
    resolve(handle, "archive_read_free", lib.read_free, missing);
    resolve(handle, "archive_read_support_filter_gzip", lib.read_support_filter_gzip, missing);
    resolve(handle, "archive_read_support_filter_bzip2", lib.read_support_filter_bzip2, missing);
    resolve(handle, "archive_read_support_filter_xz", lib.read_support_filter_xz, missing);
    resolve(handle, "archive_read_support_filter_lzma", lib.read_support_filter_lzma, missing);
    resolve(handle, "archive_read_support_filter_lzip", lib.read_support_filter_lzip, missing);
    resolve(handle, "archive_read_support_filter_zstd", lib.read_support_filter_zstd, missing);
    resolve(handle, "archive_read_support_filter_lz4", lib.read_support_filter_lz4, missing);
    resolve(handle, "archive_read_support_filter_compress", lib.read_support_filter_compress, missing);
    resolve(handle, "archive_read_support_format_zip_seekable", lib.read_support_format_zip_seekable, missing);
    resolve(handle, "archive_read_support_format_7zip", lib.read_support_format_7zip, missing);
    resolve(handle, "archive_read_support_format_tar", lib.read_support_format_tar, missing);
    resolve(handle, "archive_read_support_format_cpio", lib.read_support_format_cpio, missing);
    resolve(handle, "archive_read_support_format_lha", lib.read_support_format_lha, missing);
    resolve(handle, "archive_read_support_format_cab", lib.read_support_format_cab, missing);
    resolve(handle, "archive_read_support_format_rar", lib.read_support_format_rar, missing);
    resolve(handle, "archive_read_support_format_rar5", lib.read_support_format_rar5, missing);
    resolve(handle, "archive_read_support_format_iso9660", lib.read_support_format_iso9660, missing);
    resolve(handle, "archive_read_support_format_xar", lib.read_support_format_xar, missing);
    resolve(handle, "archive_read_support_format_raw", lib.read_support_format_raw, missing);
    resolve(handle, "archive_read_set_read_callback", lib.read_set_read_callback, missing);
    resolve(handle, "archive_read_set_seek_callback", lib.read_set_seek_callback, missing);
    resolve(handle, "archive_read_set_skip_callback", lib.read_set_skip_callback, missing);
    resolve(handle, "archive_read_set_callback_data", lib.read_set_callback_data, missing);
    // archive_read_open1 takes no callbacks as arguments; it uses those registered through the
    // setters resolved just above.
    resolve(handle, "archive_read_open1", lib.read_open1, missing);
    resolve(handle, "archive_read_next_header", lib.read_next_header, missing);
    resolve(handle, "archive_read_data", lib.read_data, missing);
    resolve(handle, "archive_read_data_block", lib.read_data_block, missing);
    resolve(handle, "archive_set_error", lib.set_error, missing);
    resolve(handle, "archive_error_string", lib.error_string, missing);
    // The slot cannot be called errno like the others, because errno is a macro.
    resolve(handle, "archive_errno", lib.errno_of, missing);
    resolve(handle, "archive_format", lib.format, missing);
    resolve(handle, "archive_format_name", lib.format_name, missing);
    resolve(handle, "archive_filter_count", lib.filter_count, missing);
    resolve(handle, "archive_filter_code", lib.filter_code, missing);
    resolve(handle, "archive_filter_name", lib.filter_name, missing);
    resolve(handle, "archive_entry_pathname", lib.entry_pathname, missing);
    resolve(handle, "archive_entry_pathname_utf8", lib.entry_pathname_utf8, missing);
    resolve(handle, "archive_entry_hardlink", lib.entry_hardlink, missing);
    resolve(handle, "archive_entry_filetype", lib.entry_filetype, missing);
    resolve(handle, "archive_entry_is_encrypted", lib.entry_is_encrypted, missing);
    resolve(handle, "archive_entry_size_is_set", lib.entry_size_is_set, missing);
    resolve(handle, "archive_entry_size", lib.entry_size, missing);
    resolve(handle, "archive_entry_perm", lib.entry_perm, missing);
    // clang-format on
    if (missing != nullptr) {
        // Nothing of it is used: an older library than the one built for.
        dlclose(handle);
        // `missing` points at a string literal of this program, not into the library, so it is
        // still valid after dlclose.
        return Failure{lead + " has no " + missing + remedy};
    }
    // The handle is dropped without dlclose, since closing the library could unmap the code these
    // pointers lead to.
    return lib;
}

Result<const ArchiveLibrary*> archive_library() {
    // Made once, under the lock C++ puts on a local static's first use.
    static const Result<ArchiveLibrary> loaded = load_archive_library(ARCHIVE_SONAME);
    // The stored result holds a table and this one a pointer, so the error text is copied into a
    // new Failure.
    if (!loaded.ok()) return Failure{loaded.error};
    // Points into the static, so callers may keep the pointer instead of asking again.
    return &loaded.value;
}

}  // namespace zarn::host
