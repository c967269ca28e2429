/*
 * Builds what the drive tests start from: a drive table fed through the same mount strings that
 * host::add_mount parses, archives written by libarchive, and copies of the probe program. Failed
 * mounts and archives are reported to the running test without ending it, so callers still get a
 * table or a false. The probe's option and environment entry both take their path from one helper,
 * so they name the same program.
 */
#include "tests/support/drive_test_support.h"

#include <archive.h>
#include <archive_entry.h>
#include <gtest/gtest.h>
#include <locale.h>
#include <sys/stat.h>

#include <filesystem>

#include "platform/dos/disk_mount.h"
#include "platform/dos/user_programs.h"

namespace zarn::test {

host::DriveTable make_table(const std::vector<std::pair<char, std::vector<std::string>>>& mounts) {
    host::DriveTable table;
    for (const auto& [letter, dirs] : mounts) {
        std::string mount = std::string(1, letter) + "=";
        for (size_t i = 0; i < dirs.size(); ++i) {
            if (i > 0) mount += ',';
            // A single comma parts two directories, so one inside a name is doubled: drive C over
            // "/a,b" and "/c" becomes "C=/a,,b,/c".
            for (const char c : dirs[i]) mount += c == ',' ? std::string(",,") : std::string(1, c);
        }
        const host::MountResult mounted = host::add_mount(table, mount);
        EXPECT_TRUE(mounted.ok()) << mounted.error;
    }
    return table;
}

bool write_archive(const std::string& path, const std::string& format, const std::string& filter,
                   const std::string& options, const std::vector<ArchiveFile>& files) {
    const locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t{});
    if (utf8 == locale_t{}) {
        ADD_FAILURE() << "no C.UTF-8 locale";
        return false;
    }
    // uselocale changes this thread alone. The earlier locale is kept because it must be back in
    // place before the new one is freed.
    const locale_t before = uselocale(utf8);
    archive* writer = archive_write_new();
    // The format and filter come before the options, which are addressed to them, and all of it
    // before the file is opened. The first refusal stops the chain.
    bool ok = archive_write_set_format_by_name(writer, format.c_str()) == ARCHIVE_OK &&
              (filter.empty() || archive_write_add_filter_by_name(writer, filter.c_str()) == ARCHIVE_OK) &&
              (options.empty() || archive_write_set_options(writer, options.c_str()) == ARCHIVE_OK) &&
              archive_write_open_filename(writer, path.c_str()) == ARCHIVE_OK;
    for (size_t i = 0; ok && i < files.size(); ++i) {
        archive_entry* entry = archive_entry_new();
        archive_entry_set_pathname_utf8(entry, files[i].name.c_str());
        archive_entry_set_filetype(entry, AE_IFREG);
        archive_entry_set_perm(entry, 0644);
        // The header is written ahead of the data, and formats such as ustar store the size there,
        // so it must be known by now.
        archive_entry_set_size(entry, static_cast<la_int64_t>(files[i].content.size()));
        ok = archive_write_header(writer, entry) == ARCHIVE_OK &&
             archive_write_data(writer, files[i].content.data(), files[i].content.size()) ==
                 static_cast<la_ssize_t>(files[i].content.size());
        archive_entry_free(entry);
    }
    // Closing writes what ends the archive, such as a zip's central directory, so a failure here
    // counts as well.
    if (ok) ok = archive_write_close(writer) == ARCHIVE_OK;
    // The error text belongs to the writer and has to be read before the writer is freed.
    if (!ok) ADD_FAILURE() << path << ": " << (archive_error_string(writer) ? archive_error_string(writer) : "?");
    archive_write_free(writer);
    uselocale(before);
    freelocale(utf8);
    return ok;
}

host::FileIdentity identity_of_path(const std::string& path) {
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) return {};
    return host::identity_of(st);
}

std::string bin_dir() { return ZARN_TEST_BIN_DIR; }

namespace {

std::string probe_program() { return bin_dir() + "/dos_probe"; }

}  // namespace

void put_probe(const std::string& path) {
    const std::filesystem::path to(path);
    std::filesystem::create_directories(to.parent_path());
    std::filesystem::copy_file(probe_program(), to, std::filesystem::copy_options::overwrite_existing);
}

std::string probe_option() { return "--program=DOS_PROBE=" + probe_program(); }

std::string probe_environment() {
    return std::string(host::USER_PROGRAMS_VARIABLE) + "=" +
           host::encode_user_programs({{"DOS_PROBE", probe_program()}});
}

}  // namespace zarn::test
