// splice: joins the pieces of an archive.
//
//   splice ARCHIVE PIECE
//
// Appends the bytes of PIECE to ARCHIVE, both DOS paths on the drives of dos.
// PIECE may be on an image; ARCHIVE on an image is write-protected.
// A piece whose name ends in "A" is the first one: it starts ARCHIVE afresh,
// so an archive left by an earlier, interrupted run cannot spoil the join.
#include <cerrno>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/command_line.h"
#include "base/parent_link.h"
#include "base/standard_streams.h"
#include "base/visible_text.h"
#include "platform/dos/drive_paths.h"
#include "platform/dos/drive_table.h"
#include "platform/dos/host_dos.h"
#include "platform/files/posix_files.h"

namespace {

using namespace zarn;
using namespace zarn::host;

constexpr char USAGE[] = "splice ARCHIVE PIECE";

bool is_first_piece(std::string_view piece) { return !piece.empty() && (piece.back() == 'A' || piece.back() == 'a'); }

int splice(DriveTable& table, const char* archive_name, const char* piece_name) {
    // Both go through their drives' back ends: the piece may be on an
    // image, and the archive is written only where a drive can be written.
    // The piece is read, so a changer may swap to the disk that holds it.
    const DrivePath piece_path = resolve_for_reading(table, piece_name);
    HostResult<std::unique_ptr<DriveFile>> opened = HostError{ENOENT};
    if (piece_path.status == PathStatus::ok && piece_path.kind == NodeKind::file)
        opened = piece_path.files->open(piece_path);
    if (!opened.ok() && opened.error == EIO) {
        std::fprintf(stderr, "splice: data error reading drive %c - %s\n", drive_letter(piece_path.drive),
                     visible_text(piece_name).c_str());
        return 1;
    }
    if (!opened.ok()) {
        std::fprintf(stderr, "splice: piece not found - %s\n", visible_text(piece_name).c_str());
        return 1;
    }

    const DrivePath archive_path = resolve_drive_path(table, archive_name);
    if (archive_path.status != PathStatus::ok) {
        std::fprintf(stderr, "splice: cannot write archive - %s\n", visible_text(archive_name).c_str());
        return 1;
    }
    DriveFile& piece = *opened.value;
    if (same_drive_file(piece, archive_path)) {
        std::fprintf(stderr, "splice: the piece is the archive itself - %s\n", visible_text(piece_name).c_str());
        return 1;
    }
    const WriteMode mode = is_first_piece(piece_name) ? WriteMode::replace : WriteMode::append;
    const HostResult<std::unique_ptr<DriveWriter>> writing = archive_path.files->open_for_writing(archive_path, mode);
    if (!writing.ok() && writing.error == EROFS) {
        std::fprintf(stderr, "splice: write protect error writing drive %c - %s\n", drive_letter(archive_path.drive),
                     visible_text(archive_name).c_str());
        return 1;
    }
    if (!writing.ok()) {
        std::fprintf(stderr, "splice: cannot write archive - %s\n", visible_text(archive_name).c_str());
        return 1;
    }
    DriveWriter& archive = *writing.value;
    const CopyOutcome outcome = copy_drive_file(piece, archive);
    const bool closed = archive.close() == 0;
    if (outcome.read_failed) {
        std::fprintf(stderr, "splice: data error reading drive %c - %s\n", drive_letter(piece_path.drive),
                     visible_text(piece_name).c_str());
        return 1;
    }
    if (!outcome.ok() || !closed) {
        std::fprintf(stderr, "splice: cannot write archive - %s\n", visible_text(archive_name).c_str());
        return 1;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (!zarn::open_standard_streams()) return 2;
    zarn::end_with_parent();
    // The arguments are DOS paths: these are options only as the one argument.
    if (asks_for_help(argc, argv)) {
        std::printf(
            "usage: %s\n"
            "Appends PIECE to ARCHIVE (DOS paths on the drives of dos). A piece whose\n"
            "name ends in A is the first: it starts ARCHIVE afresh.\n"
            "  -h, --help  show this help (the only argument)\n"
            "  --version   show the version (the only argument)\n",
            USAGE);
        return 0;
    }
    if (asks_for_version(argc, argv)) return print_version("splice");
    std::optional<DriveTable> table = load_drive_table_or_explain(USAGE);
    if (!table) return 2;
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s\n", USAGE);
        return 2;
    }
    return splice(*table, argv[1], argv[2]);
}
