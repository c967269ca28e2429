// libarchive loaded at run time: the table resolved whole from the library,
// the one line naming the package when a library cannot be loaded or is
// not libarchive, and that line as the refusal of a disk file that looks
// like an archive when the library is missing.
#include "platform/dos/archive_library.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/dos/disk_content.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_files.h"

namespace zarn::host {

using test::TempDir;
using test::write_file;
namespace {

TEST(ArchiveLibrary, IsLoadedOnceAndItsFunctionsWork) {
    const Result<const ArchiveLibrary*> first = archive_library();
    ASSERT_TRUE(first.ok()) << first.error;
    EXPECT_EQ(archive_library().value, first.value);
    const ArchiveLibrary& lib = *first.value;
    // A reader made, given a format, and freed, through the table alone.
    archive* reader = lib.read_new();
    ASSERT_NE(reader, nullptr);
    EXPECT_EQ(lib.read_support_format_zip_seekable(reader), ARCHIVE_OK);
    EXPECT_EQ(lib.read_free(reader), ARCHIVE_OK);
    // The last function of the table is there too.
    EXPECT_NE(lib.entry_perm, nullptr);
}

TEST(ArchiveLibrary, AFailureIsOneLineNamingThePackage) {
    struct Case {
        const char* soname;
        const char* says;
    };
    const Case cases[] = {
        {"libzarn-no-such-library.so.1",
         "archives cannot be read: libzarn-no-such-library.so.1 cannot be loaded (install the package libarchive13)"},
        // A library that loads but is not libarchive.
        {"libc.so.6", "archives cannot be read: libc.so.6 has no archive_read_new (install the package libarchive13)"},
    };
    for (const Case& c : cases) {
        const Result<ArchiveLibrary> loaded = load_archive_library(c.soname);
        EXPECT_EQ(loaded.error, c.says);
    }
}

// What mount_archive gives when the library cannot be loaded goes out as
// it is for what looks like an archive (by its bytes or by its name); what
// is plainly something else is still said to be that.
TEST(ArchiveLibrary, WithoutItWhatLooksLikeAnArchiveIsRefusedWithItsLine) {
    TempDir dir;
    const std::string missing =
        "archives cannot be read: libarchive.so.13 cannot be loaded (install the package libarchive13)";
    struct Case {
        const char* name;
        std::string bytes;
        std::string says;
    };
    const Case cases[] = {
        {"set.zip", std::string("PK\x03\x04", 4) + "members", "set.zip: " + missing},
        {"set.bin", std::string("7z\xBC\xAF\x27\x1C", 6) + "members", "set.bin: " + missing},
        {"set.tgz", std::string("\x00\x01\x02\x03", 4), "set.tgz: " + missing},
        {"notes", "a line of text\n", "notes: neither an archive nor a floppy image (text)"},
        {"paper", "%PDF-1.4", "paper: neither an archive nor a floppy image (PDF document)"},
    };
    for (const Case& c : cases) {
        const std::string path = dir.at(c.name);
        write_file(path, c.bytes);
        FatMount fat;
        fat.status = FatStatus::not_fat;
        fat.error = std::string(c.name) + ": no FAT boot sector";
        ArchiveMount archive;
        archive.library_missing = true;
        archive.error = std::string(c.name) + ": " + missing;
        EXPECT_EQ(refusal_of_file(path, c.name, fat, archive), c.says);
    }
}

}  // namespace
}  // namespace zarn::host
