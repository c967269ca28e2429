#include "platform/dos/copy_command.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <string>

#include "platform/dos/dos_path.h"
#include "platform/files/posix_files.h"

namespace zarn::host {

namespace {

constexpr std::string_view COPIED = "        1 file(s) copied\n";
constexpr std::string_view NOT_COPIED = "        0 file(s) copied\n";

std::string upper(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return out;
}

std::string_view last_host_name(std::string_view path) { return path.substr(path.rfind('/') + 1); }

std::string_view parent_host_dir(std::string_view path) {
    const size_t slash = path.rfind('/');
    return slash == 0 ? path.substr(0, 1) : path.substr(0, slash);
}

}  // namespace

int copy_into_place(int source, mode_t mode, const std::string& target) {
    std::string temp = std::string(parent_host_dir(target)) + "/.copy-XXXXXX";
    int out = -1;
    {
        const SignalsHeld held;
        out = mkstemp(temp.data());
        if (out < 0) return errno;
        remove_on_signal(std::span<const std::string>(&temp, 1));
    }
    int error = copy_descriptor(source, out);
    if (error == 0 && fchmod(out, mode & 0777) != 0) error = errno;
    if (close(out) != 0 && error == 0) error = errno;
    {
        const SignalsHeld held;
        if (error == 0 && rename(temp.c_str(), target.c_str()) != 0) error = errno;
        if (error != 0) unlink(temp.c_str());
        keep_on_signal();
    }
    return error;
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
    const ResolvedPath source = resolve_dos_path(table, args[0]);
    struct stat source_stat {};
    if (source.status != PathStatus::ok ||
        stat(source.host_path.c_str(), &source_stat) != 0 || !S_ISREG(source_stat.st_mode)) {
        console.print("File not found - " + upper(args[0]) + "\n");
        return 1;
    }

    // Where the copy goes: a directory and a name in it.
    const std::string destination_given =
        args.size() == 2 ? std::string(args[1]) : std::string(1, drive_letter(table.current_drive)) + ":";
    const ResolvedPath destination = resolve_dos_path(table, destination_given);
    if (destination.status != PathStatus::ok) {
        console.print("Invalid path - " + upper(destination_given) + "\n" + std::string(NOT_COPIED));
        return 1;
    }
    std::string target = destination.host_path;
    if (is_directory(target)) {
        target = join_host_path(target, last_host_name(source.host_path));
    } else if (!is_directory(std::string(parent_host_dir(target)))) {
        console.print("Invalid directory - " + upper(destination_given) + "\n" + std::string(NOT_COPIED));
        return 1;
    }

    struct stat target_stat {};
    const bool target_exists = stat(target.c_str(), &target_stat) == 0;
    if (target_exists && target_stat.st_dev == source_stat.st_dev && target_stat.st_ino == source_stat.st_ino) {
        console.print("File cannot be copied onto itself\n" + std::string(NOT_COPIED));
        return 1;
    }
    // A FIFO or a device is no file to replace: the rename would put a
    // regular file in its place.
    if (target_exists && !S_ISREG(target_stat.st_mode)) {
        console.print("Access denied - " + upper(destination_given) + "\n" + std::string(NOT_COPIED));
        return 1;
    }

    // Without waiting for a writer, should a FIFO have taken the file's
    // place since it was looked at; then it is not the file looked at.
    const int in = open(source.host_path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (in < 0) {
        console.print("Access denied - " + upper(args[0]) + "\n" + std::string(NOT_COPIED));
        return 1;
    }
    struct stat opened {};
    if (fstat(in, &opened) != 0 || opened.st_dev != source_stat.st_dev || opened.st_ino != source_stat.st_ino) {
        close(in);
        console.print("File not found - " + upper(args[0]) + "\n");
        return 1;
    }
    const int error = copy_into_place(in, source_stat.st_mode, target);
    close(in);
    if (error == 0) {
        console.print(COPIED);
        return 0;
    }
    if (error == ENOSPC || error == EDQUOT)
        console.print("Insufficient disk space\n");
    else
        console.print("Access denied - " + upper(destination_given) + "\n");
    console.print(NOT_COPIED);
    return 1;
}

}  // namespace zarn::host
