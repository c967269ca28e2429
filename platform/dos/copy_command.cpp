#include "platform/dos/copy_command.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

#include "platform/dos/ascii_case.h"
#include "platform/dos/dos_path.h"
#include "platform/dos/drive_files.h"
#include "platform/files/posix_files.h"

namespace zarn::host {

namespace {

constexpr std::string_view COPIED = "        1 file(s) copied\n";
constexpr std::string_view NOT_COPIED = "        0 file(s) copied\n";

std::string_view last_dos_name(std::string_view below_root) {
    return below_root.substr(below_root.rfind('\\') + 1);
}

std::string_view parent_host_dir(std::string_view path) {
    const size_t slash = path.rfind('/');
    return slash == 0 ? path.substr(0, 1) : path.substr(0, slash);
}

}  // namespace

CopyOutcome copy_into_place(DriveFile& source, const std::string& target) {
    std::string temp = std::string(parent_host_dir(target)) + "/.copy-XXXXXX";
    int out = -1;
    {
        const SignalsHeld held;
        out = mkstemp(temp.data());
        if (out < 0) return {false, errno};
        remove_on_signal(std::span<const std::string>(&temp, 1));
    }
    CopyOutcome outcome = copy_drive_file(source, out);
    if (outcome.ok() && fchmod(out, source.mode() & 0777) != 0) outcome.write_error = errno;
    if (close(out) != 0 && outcome.ok()) outcome.write_error = errno;
    {
        const SignalsHeld held;
        if (outcome.ok() && rename(temp.c_str(), target.c_str()) != 0) outcome.write_error = errno;
        if (!outcome.ok()) unlink(temp.c_str());
        keep_on_signal();
    }
    return outcome;
}

int copy_command(const DriveTable& table, std::span<const std::string_view> args, Console& console) {
    if (args.empty()) {
        console.print("Required parameter missing\n");
        return 1;
    }
    if (args.size() > 2) {
        console.print("Too many parameters - " + std::string(args[2]) + "\n");
        return 1;
    }
    const DrivePath source = resolve_drive_path(table, args[0]);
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
    const std::string destination_given =
        args.size() == 2 ? std::string(args[1]) : std::string(1, drive_letter(table.current_drive)) + ":";
    const DrivePath destination = resolve_drive_path(table, destination_given);
    if (destination.status != PathStatus::ok) {
        console.print("Invalid path - " + to_ascii_upper(destination_given) + "\n" + std::string(NOT_COPIED));
        return 1;
    }
    if (!destination.writable()) {
        console.print(std::string("Write protect error writing drive ") + drive_letter(destination.drive) + "\n" +
                      std::string(NOT_COPIED));
        return 1;
    }
    std::string target = destination.host_path;
    if (is_directory(target)) {
        target = join_host_path(target, last_dos_name(source.below_root));
    } else if (!is_directory(std::string(parent_host_dir(target)))) {
        console.print("Invalid directory - " + to_ascii_upper(destination_given) + "\n" + std::string(NOT_COPIED));
        return 1;
    }

    const std::unique_ptr<DriveFile> in = source.files->open(source);
    if (in == nullptr && errno == ENOENT) {
        // Gone, or no longer a regular file, since it was looked up.
        console.print("File not found - " + to_ascii_upper(args[0]) + "\n");
        return 1;
    }
    if (in == nullptr) {
        console.print("Access denied - " + to_ascii_upper(args[0]) + "\n" + std::string(NOT_COPIED));
        return 1;
    }
    struct stat target_stat {};
    const bool target_exists = stat(target.c_str(), &target_stat) == 0;
    if (target_exists && in->descriptor() >= 0 && same_file(in->descriptor(), target)) {
        console.print("File cannot be copied onto itself\n" + std::string(NOT_COPIED));
        return 1;
    }
    // A FIFO or a device is no file to replace: the rename would put a
    // regular file in its place.
    if (target_exists && !S_ISREG(target_stat.st_mode)) {
        console.print("Access denied - " + to_ascii_upper(destination_given) + "\n" + std::string(NOT_COPIED));
        return 1;
    }

    const CopyOutcome outcome = copy_into_place(*in, target);
    if (outcome.ok()) {
        console.print(COPIED);
        return 0;
    }
    if (outcome.read_failed)
        console.print(std::string("Data error reading drive ") + drive_letter(source.drive) + "\n");
    // EFBIG: past a file-size limit (ulimit -f), no more room for this file.
    else if (outcome.write_error == ENOSPC || outcome.write_error == EDQUOT || outcome.write_error == EFBIG)
        console.print("Insufficient disk space\n");
    else
        console.print("Access denied - " + to_ascii_upper(destination_given) + "\n");
    console.print(NOT_COPIED);
    return 1;
}

}  // namespace zarn::host
