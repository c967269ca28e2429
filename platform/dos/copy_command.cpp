#include "platform/dos/copy_command.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

#include "platform/dos/ascii_case.h"
#include "platform/dos/dos_path_parser.h"
#include "platform/dos/drive_paths.h"
#include "platform/files/whole_file.h"

namespace zarn::host {

namespace {

constexpr std::string_view COPIED = "        1 file(s) copied\n";
constexpr std::string_view NOT_COPIED = "        0 file(s) copied\n";

}  // namespace

CopyOutcome copy_into_place(DriveFile& source, const DrivePath& target) {
    WholeFile out(drive_place(target), ".copy-");
    if (const int error = out.start(); error != 0) return {false, error};
    CopyOutcome outcome = copy_drive_file(source, out);
    if (outcome.ok()) outcome.write_error = out.set_mode(source.mode() & 0777);
    if (!outcome.ok()) {
        out.abandon();
        return outcome;
    }
    outcome.write_error = out.finish();
    return outcome;
}

int copy_command(DriveTable& table, std::span<const std::string_view> args, Console& console) {
    if (args.empty()) {
        console.print("Required parameter missing\n");
        return 1;
    }
    if (args.size() > 2) {
        console.print("Too many parameters - " + std::string(args[2]) + "\n");
        return 1;
    }
    const DrivePath source = resolve_for_reading(table, args[0]);
    if (source.status == PathStatus::damaged) {
        // A directory on the way cannot be read (a damaged image).
        console.print(std::string("Data error reading drive ") + drive_letter(source.drive) + "\n" +
                      std::string(NOT_COPIED));
        return 1;
    }
    if (source.status != PathStatus::ok || source.kind != NodeKind::file) {
        console.print("File not found - " + to_ascii_upper(args[0]) + "\n");
        return 1;
    }

    // Where the copy goes: a directory and a name in it.
    const std::string destination_given = args.size() == 2 ? std::string(args[1]) : drive_name(table.current_drive);
    const DrivePath destination = resolve_drive_path(table, destination_given);
    if (destination.status != PathStatus::ok) {
        console.print("Invalid path - " + to_ascii_upper(destination_given) + "\n" + std::string(NOT_COPIED));
        return 1;
    }
    DrivePath target = destination;
    if (destination.kind == NodeKind::directory) {
        target = resolve_drive_path(table, path_in(destination_given, last_path_name(source.below_root)));
        if (target.status != PathStatus::ok) {
            console.print("Invalid path - " + to_ascii_upper(destination_given) + "\n" + std::string(NOT_COPIED));
            return 1;
        }
    } else if (!destination.parent_exists) {
        console.print("Invalid directory - " + to_ascii_upper(destination_given) + "\n" + std::string(NOT_COPIED));
        return 1;
    }

    const HostResult<std::unique_ptr<DriveFile>> opened = source.files->open(source);
    if (!opened.ok() && opened.error == ENOENT) {
        // Gone, or no longer a regular file, since it was looked up.
        console.print("File not found - " + to_ascii_upper(args[0]) + "\n");
        return 1;
    }
    if (!opened.ok() && opened.error == EIO) {
        // Damaged before its first byte (a member of an archive whose data
        // before it does not decode): a read that fails.
        console.print(std::string("Data error reading drive ") + drive_letter(source.drive) + "\n" +
                      std::string(NOT_COPIED));
        return 1;
    }
    if (!opened.ok()) {
        console.print("Access denied - " + to_ascii_upper(args[0]) + "\n" + std::string(NOT_COPIED));
        return 1;
    }
    DriveFile& in = *opened.value;
    if (same_drive_file(in, target)) {
        console.print("File cannot be copied onto itself\n" + std::string(NOT_COPIED));
        return 1;
    }
    // A FIFO or a device is no file to replace: the rename would put a
    // regular file in its place. (A disk that cannot be written says so
    // first.)
    if (target.writable() && target.kind != NodeKind::missing && target.kind != NodeKind::file) {
        console.print("Access denied - " + to_ascii_upper(destination_given) + "\n" + std::string(NOT_COPIED));
        return 1;
    }

    const CopyOutcome outcome = copy_into_place(in, target);
    if (outcome.ok()) {
        console.print(COPIED);
        return 0;
    }
    if (outcome.read_failed)
        console.print(std::string("Data error reading drive ") + drive_letter(source.drive) + "\n");
    else if (outcome.write_error == EROFS)
        console.print(std::string("Write protect error writing drive ") + drive_letter(target.drive) + "\n");
    // EFBIG: past a file-size limit (ulimit -f), no more room for this file.
    else if (outcome.write_error == ENOSPC || outcome.write_error == EDQUOT || outcome.write_error == EFBIG)
        console.print("Insufficient disk space\n");
    else console.print("Access denied - " + to_ascii_upper(destination_given) + "\n");
    console.print(NOT_COPIED);
    return 1;
}

}  // namespace zarn::host
