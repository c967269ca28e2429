// libarchive, loaded when a process first reads an archive rather than when
// it starts: a program on folders and images never maps it, nor the dozen
// libraries it brings (compressors, libxml2, ICU), and starts as a plain C
// program does. The library is opened by its soname, ARCHIVE_SONAME, and
// the functions this system calls are resolved once into one table; the
// library then stays loaded for the rest of the process.
//
// Its header (archive.h) still gives the types, constants and signatures:
// each entry of the table has the type of the function it stands for.
#pragma once

#include <archive.h>
#include <archive_entry.h>

#include "base/result.h"

namespace zarn::host {

// The shared library's name, and the Debian package that installs it (the
// package's dependency in cmake/packaging.cmake names it too).
inline constexpr char ARCHIVE_SONAME[] = "libarchive.so.13";
inline constexpr char ARCHIVE_PACKAGE[] = "libarchive13";

// The functions of libarchive that disk_archive.cpp calls, each named as in
// the library less its "archive_" prefix.
struct ArchiveLibrary {
    decltype(&::archive_read_new) read_new = nullptr;
    decltype(&::archive_read_free) read_free = nullptr;
    decltype(&::archive_read_support_filter_gzip) read_support_filter_gzip = nullptr;
    decltype(&::archive_read_support_filter_bzip2) read_support_filter_bzip2 = nullptr;
    decltype(&::archive_read_support_filter_xz) read_support_filter_xz = nullptr;
    decltype(&::archive_read_support_filter_lzma) read_support_filter_lzma = nullptr;
    decltype(&::archive_read_support_filter_lzip) read_support_filter_lzip = nullptr;
    decltype(&::archive_read_support_filter_zstd) read_support_filter_zstd = nullptr;
    decltype(&::archive_read_support_filter_lz4) read_support_filter_lz4 = nullptr;
    decltype(&::archive_read_support_filter_compress) read_support_filter_compress = nullptr;
    decltype(&::archive_read_support_format_zip_seekable) read_support_format_zip_seekable = nullptr;
    decltype(&::archive_read_support_format_7zip) read_support_format_7zip = nullptr;
    decltype(&::archive_read_support_format_tar) read_support_format_tar = nullptr;
    decltype(&::archive_read_support_format_cpio) read_support_format_cpio = nullptr;
    decltype(&::archive_read_support_format_lha) read_support_format_lha = nullptr;
    decltype(&::archive_read_support_format_cab) read_support_format_cab = nullptr;
    decltype(&::archive_read_support_format_rar) read_support_format_rar = nullptr;
    decltype(&::archive_read_support_format_rar5) read_support_format_rar5 = nullptr;
    decltype(&::archive_read_support_format_iso9660) read_support_format_iso9660 = nullptr;
    decltype(&::archive_read_support_format_xar) read_support_format_xar = nullptr;
    decltype(&::archive_read_support_format_raw) read_support_format_raw = nullptr;
    decltype(&::archive_read_set_read_callback) read_set_read_callback = nullptr;
    decltype(&::archive_read_set_seek_callback) read_set_seek_callback = nullptr;
    decltype(&::archive_read_set_skip_callback) read_set_skip_callback = nullptr;
    decltype(&::archive_read_set_callback_data) read_set_callback_data = nullptr;
    decltype(&::archive_read_open1) read_open1 = nullptr;
    decltype(&::archive_read_next_header) read_next_header = nullptr;
    decltype(&::archive_read_data) read_data = nullptr;
    decltype(&::archive_read_data_block) read_data_block = nullptr;
    decltype(&::archive_set_error) set_error = nullptr;
    decltype(&::archive_error_string) error_string = nullptr;
    decltype(&::archive_errno) errno_of = nullptr;  // archive_errno
    decltype(&::archive_format) format = nullptr;
    decltype(&::archive_format_name) format_name = nullptr;
    decltype(&::archive_filter_count) filter_count = nullptr;
    decltype(&::archive_filter_code) filter_code = nullptr;
    decltype(&::archive_filter_name) filter_name = nullptr;
    decltype(&::archive_entry_pathname) entry_pathname = nullptr;
    decltype(&::archive_entry_pathname_utf8) entry_pathname_utf8 = nullptr;
    decltype(&::archive_entry_hardlink) entry_hardlink = nullptr;
    decltype(&::archive_entry_filetype) entry_filetype = nullptr;
    decltype(&::archive_entry_is_encrypted) entry_is_encrypted = nullptr;
    decltype(&::archive_entry_size_is_set) entry_size_is_set = nullptr;
    decltype(&::archive_entry_size) entry_size = nullptr;
    decltype(&::archive_entry_perm) entry_perm = nullptr;
};

// The library of this process: loaded and resolved at the first call (from
// any thread), the same table at every later one. A failure, one line
// naming ARCHIVE_PACKAGE, when the library cannot be loaded or lacks one of
// the functions; it is tried once, and every later call gives the same line.
Result<const ArchiveLibrary*> archive_library();

// Loads the library `soname` and resolves the table from it; a failure as
// archive_library's (which is this, once, for ARCHIVE_SONAME). The library
// is never unloaded, so the table holds for the process's life.
Result<ArchiveLibrary> load_archive_library(const char* soname);

}  // namespace zarn::host
