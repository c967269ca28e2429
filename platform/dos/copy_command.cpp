#include "platform/dos/copy_command.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

#include "base/visible_text.h"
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
    // The mode is set before finish(), so the file already has its permission bits when it takes
    // the target's name. The mask drops set-user-ID, set-group-ID and sticky bits: 04755 becomes
    // 0755.
    if (outcome.ok()) outcome.write_error = out.set_mode(source.mode() & 0777);
    if (!outcome.ok()) {
        out.abandon();
        return outcome;
    }
    outcome.write_error = out.finish();
    return outcome;
}

int copy_command(DriveTable& table, std::span<const std::string_view> args, Console& console) {
    // Each refusal is one line ("WHAT - NAME", the name as DOS shows it, in
    // capitals and made visible), most then "0 file(s) copied"; status 1.
    const auto refuse = [&](std::string_view what, std::string_view name, bool counted) {
        std::string line(what);
        if (!name.empty()) line += " - " + visible_text(to_ascii_upper(name));
        console.print(line + "\n" + (counted ? std::string(NOT_COPIED) : std::string()));
        return 1;
    };
    const auto data_error = [&](int drive, bool counted) {
        return refuse(std::string("Data error reading drive ") + drive_letter(drive), "", counted);
    };
    if (args.empty()) return refuse("Required parameter missing", "", false);
    if (args.size() > 2) return refuse("Too many parameters - " + visible_text(args[2]), "", false);
    const DrivePath source = resolve_for_reading(table, args[0]);
    // A directory on the way that cannot be read (a damaged image).
    if (source.status == PathStatus::damaged) return data_error(source.drive, true);
    if (source.status != PathStatus::ok || source.kind != NodeKind::file)
        return refuse("File not found", args[0], false);

    // Where the copy goes: a directory and a name in it.
    const std::string destination_given = args.size() == 2 ? std::string(args[1]) : drive_name(table.current_drive);
    const DrivePath destination = resolve_drive_path(table, destination_given);
    if (destination.status != PathStatus::ok) return refuse("Invalid path", destination_given, true);
    DrivePath target = destination;
    if (destination.kind == NodeKind::directory) {
        target = resolve_drive_path(table, path_in(destination_given, last_path_name(source.below_root)));
        if (target.status != PathStatus::ok) return refuse("Invalid path", destination_given, true);
    } else if (!destination.parent_exists) {
        return refuse("Invalid directory", destination_given, true);
    }

    const HostResult<std::unique_ptr<DriveFile>> opened = source.files->open(source);
    // Gone, or no longer a regular file, since it was looked up.
    if (!opened.ok() && opened.error == ENOENT) return refuse("File not found", args[0], false);
    // Damaged before its first byte (a member of an archive whose data
    // before it does not decode): a read that fails.
    if (!opened.ok() && opened.error == EIO) return data_error(source.drive, true);
    if (!opened.ok()) return refuse("Access denied", args[0], true);
    DriveFile& in = *opened.value;
    if (same_drive_file(in, target)) return refuse("File cannot be copied onto itself", "", true);
    // A FIFO or a device is no file to replace: the rename would put a
    // regular file in its place. (A disk that cannot be written says so
    // first.)
    if (target.writable() && target.kind != NodeKind::missing && target.kind != NodeKind::file)
        return refuse("Access denied", destination_given, true);

    const CopyOutcome outcome = copy_into_place(in, target);
    if (outcome.ok()) {
        console.print(COPIED);
        return 0;
    }
    if (outcome.read_failed) return data_error(source.drive, true);
    if (outcome.write_error == EROFS)
        return refuse(std::string("Write protect error writing drive ") + drive_letter(target.drive), "", true);
    // EFBIG: past a file-size limit (ulimit -f), no more room for this file.
    if (outcome.write_error == ENOSPC || outcome.write_error == EDQUOT || outcome.write_error == EFBIG)
        return refuse("Insufficient disk space", "", true);
    return refuse("Access denied", destination_given, true);
}

}  // namespace zarn::host
