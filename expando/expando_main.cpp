// expando ARCHIVE OUTPUT TOKEN
//
// Expands one archive into one output file while a progress bar fills on
// standard output. Runs only when TOKEN is the installer's access token.
// Ends with status 0 after a complete expansion, 255 on every failure.
//
// Under dos (a drive table in the environment) ARCHIVE and OUTPUT are DOS
// paths on its drives, opened, created and replaced through the drives'
// back ends like every other file there; no host path is ever opened.
// Outside dos they are host paths.
//
// OUTPUT appears whole or not at all (platform/files/whole_file.h): after a
// failure of any kind it is as it was before the run. An archive or OUTPUT
// that is a FIFO, socket or device is refused ("??? NAME"), never opened in
// a way that could block.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string_view>

#include "archive/archive_decoder.h"
#include "base/parent_link.h"
#include "base/standard_streams.h"
#include "base/visible_text.h"
#include "config/access_token.h"
#include "expando/bar_glyphs.h"
#include "expando/progress.h"
#include "platform/dos/drive_paths.h"
#include "platform/dos/drive_stream.h"
#include "platform/dos/drive_table.h"
#include "platform/dos/machine_state.h"
#include "platform/files/posix_files.h"
#include "platform/files/whole_file.h"

namespace {

constexpr int EXIT_DONE = 0;
constexpr int EXIT_FAILED = 255;

// Ends the run at once, printing nothing; the C library's exit closes the
// streams that are open.
[[noreturn]] void fatal_stop() { std::exit(EXIT_FAILED); }

void report_file(const char* path) { std::printf("??? %s\n", zarn::visible_text(path).c_str()); }

// Once the bar is on the screen the cursor stands inside its line, just
// after the last block: the name goes on a line of its own, not over the
// bar's empty cells.
void report_file_after_bar(const char* path) {
    std::putchar('\n');
    report_file(path);
}

bool is_access_token(const char* argument) {
    return std::string_view(argument) == std::string_view(zarn::ACCESS_TOKEN);
}

// The archive open, and the output started: written whole under a
// temporary name beside OUTPUT and renamed over it only after a complete
// expansion, so a failed run leaves no OUTPUT that passes for complete and
// an earlier OUTPUT as it was. archive is nullptr when a message was
// written and the run ends.
struct OpenFiles {
    std::FILE* archive = nullptr;
    std::unique_ptr<zarn::host::WholeFile> output;
};

constexpr std::string_view TEMPORARY_PREFIX = ".expando-";

// A FIFO, socket or device is no archive: opened without blocking, then
// looked at, so that nothing put in the archive's place can hang the run.
std::FILE* open_archive_on_host(const char* path) {
    const zarn::HostResult<int> fd = zarn::host::open_regular_for_reading(path, nullptr);
    if (!fd.ok()) return nullptr;
    std::FILE* archive = fdopen(fd.value, "rb");
    if (archive == nullptr) ::close(fd.value);
    return archive;
}

// Starts the output in `place`; nullptr, with the output named, when it
// cannot be (no regular file there, nowhere to write).
std::unique_ptr<zarn::host::WholeFile> start_output(std::unique_ptr<zarn::host::WholeFilePlace> place,
                                                    const char* output_path) {
    auto output = std::make_unique<zarn::host::WholeFile>(std::move(place), TEMPORARY_PREFIX);
    if (output->start() != 0 || output->stream() == nullptr) {
        report_file(output_path);
        return nullptr;
    }
    return output;
}

OpenFiles open_on_host(const char* archive_path, const char* output_path) {
    std::FILE* archive = open_archive_on_host(archive_path);
    if (archive == nullptr) {
        report_file(archive_path);
        return {};
    }
    // The archive itself as the output (the same name, a hard link, a
    // symbolic link) would be replaced by what it expands to.
    if (zarn::host::same_file(fileno(archive), output_path)) {
        report_file(output_path);
        std::fclose(archive);
        return {};
    }
    std::unique_ptr<zarn::host::WholeFile> output = start_output(zarn::host::host_place(output_path), output_path);
    if (output == nullptr) {
        std::fclose(archive);
        return {};
    }
    return {archive, std::move(output)};
}

// The same on the drives of dos, through their back ends.
OpenFiles open_on_drives(zarn::host::DriveTable& table, const char* archive_path, const char* output_path) {
    using namespace zarn::host;
    // The archive is read, so a changer may swap to the disk that holds it.
    const DrivePath archive_file = resolve_for_reading(table, archive_path);
    zarn::HostResult<std::unique_ptr<DriveFile>> archive_read = zarn::HostError{ENOENT};
    if (archive_file.status == PathStatus::ok && archive_file.kind == NodeKind::file)
        archive_read = archive_file.files->open(archive_file);
    if (!archive_read.ok()) {
        report_file(archive_path);
        return {};
    }
    const DrivePath output_file = resolve_drive_path(table, output_path);
    if (output_file.status != PathStatus::ok || same_drive_file(*archive_read.value, output_file)) {
        report_file(output_path);
        return {};
    }
    std::FILE* archive = read_stream(std::move(archive_read.value));
    if (archive == nullptr) {
        report_file(archive_path);
        return {};
    }
    std::unique_ptr<zarn::host::WholeFile> output = start_output(drive_place(output_file), output_path);
    if (output == nullptr) {
        std::fclose(archive);
        return {};
    }
    return {archive, std::move(output)};
}

}  // namespace

int main(int argc, char* argv[]) {
    // A closed standard output would let the output file become descriptor
    // 1 and get the bar written into it.
    if (!zarn::open_standard_streams()) return EXIT_FAILED;
    zarn::end_with_parent();
    if (argc < 4 || !is_access_token(argv[3])) return EXIT_FAILED;
    const char* archive_path = argv[1];
    const char* output_path = argv[2];

    // Under dos, a table that does not decode is no reason to take the
    // arguments for host paths.
    OpenFiles files;
    if (std::getenv(zarn::host::DRIVE_TABLE_VARIABLE) != nullptr) {
        std::optional<zarn::host::DriveTable> table = zarn::host::load_machine_table();
        if (!table) return EXIT_FAILED;
        files = open_on_drives(*table, archive_path, output_path);
    } else {
        files = open_on_host(archive_path, output_path);
    }
    if (files.archive == nullptr) return EXIT_FAILED;
    std::FILE* archive = files.archive;
    zarn::host::WholeFile& output = *files.output;
    // The decoder hands over whole blocks of 256 KiB: the stream's own buffer
    // would only copy them.
    if (std::FILE* stream = output.stream(); stream != nullptr) std::setvbuf(stream, nullptr, _IONBF, 0);

    // Too short for its length field: nothing is expanded, and no OUTPUT
    // appears.
    uint8_t length_field[4];
    if (std::fread(length_field, sizeof length_field, 1, archive) != 1) {
        std::fclose(archive);
        output.abandon();
        fatal_stop();
    }
    uint32_t length = zarn::length_from_field(length_field);

    zarn::ProgressBar bar{stdout, zarn::bar_glyphs_for(stdout), 0, 0};
    zarn::progress_start(bar, output_path, length);
    zarn::ExpandStatus status = zarn::expand_archive(archive, output.stream(), length, zarn::progress_watch(bar));
    zarn::progress_finish(bar);
    std::fclose(archive);

    if (status == zarn::ExpandStatus::damaged) {
        output.abandon();
        report_file_after_bar(archive_path);
        return EXIT_FAILED;
    }
    // A short or unwritten output must not pass for a finished one: the
    // last write-back is checked with the close, and only then is OUTPUT
    // put in place.
    if (status == zarn::ExpandStatus::write_failed) output.abandon();
    if (status == zarn::ExpandStatus::write_failed || output.finish() != 0) {
        report_file_after_bar(output_path);
        return EXIT_FAILED;
    }
    return EXIT_DONE;
}
