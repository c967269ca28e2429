/*
 * Joins parsed DOS paths to the back end of the disk in the drive, and builds reading, comparing
 * and copying on the result. Plain lookups leave the drive table alone; resolve_for_reading may
 * move a changer to another disk, and tries the candidates on copies so that the caller's table
 * changes only once the file is found. The back end travels inside the DrivePath, so the helpers
 * that take one need no table, but they test its status and back end before using it.
 */
#include "platform/dos/drive_paths.h"

#include <array>

#include "platform/dos/disk_mount.h"
#include "platform/dos/machine_state.h"

namespace zarn::host {

std::shared_ptr<const DriveFiles> drive_files_now(const DriveTable& table, int drive) {
    const Drive* mounted = table.drive(drive);
    if (mounted == nullptr) return nullptr;
    return open_drive_files(mounted->root(), mounted->root_identity());
}

DrivePath look_up_on_drive(const DriveTable& table, const DosPathNames& parsed) {
    // A refused path is turned away before a disk is opened, so its own status wins over
    // not_ready.
    if (parsed.status != ParseStatus::ok) return path_failure<DrivePath>(path_status_of(parsed.status));
    std::shared_ptr<const DriveFiles> files = drive_files_now(table, parsed.drive);
    if (files == nullptr) return path_failure<DrivePath>(PathStatus::not_ready);
    DrivePath out = files->look_up(parsed);
    // The back end leaves the drive number 0, so it is filled in here. Keeping the shared pointer
    // in the result keeps the back end alive for later calls on that path.
    out.drive = parsed.drive;
    out.files = std::move(files);
    return out;
}

DrivePath resolve_drive_path(const DriveTable& table, std::string_view path) {
    return look_up_on_drive(table, parse_dos_path(table, path));
}

std::optional<DiskHolding> other_disk_holding(const DriveTable& table, int drive, std::string_view path) {
    const Drive* mounted = table.drive(drive);
    if (mounted == nullptr) return std::nullopt;
    const int count = static_cast<int>(mounted->disks.size());
    // Starting at 1 leaves out the disk now in the drive. With 3 disks and index 2 in, the indexes
    // tried are 0, then 1; with one disk the loop does not run.
    for (int step = 1; step < count; ++step) {
        // put_disk also clears the current directory, so it works on a fresh copy and leaves the
        // caller's table as it was.
        DriveTable trial = table;
        put_disk(trial, drive, (mounted->disk_in_drive + step) % count);
        const Drive& in = trial.entry(drive);
        if (!disk_reachable(in.root(), in.root_identity())) continue;
        // Looked up again on the new disk: its root is the current
        // directory there, as after any swap.
        DrivePath there = resolve_drive_path(trial, path);
        if (there.status != PathStatus::ok || there.kind != NodeKind::file) continue;
        return DiskHolding{std::move(trial), std::move(there)};
    }
    return std::nullopt;
}

DrivePath resolve_for_reading(DriveTable& table, std::string_view path, bool* swapped) {
    if (swapped != nullptr) *swapped = false;
    const DosPathNames parsed = parse_dos_path(table, path);
    DrivePath found = look_up_on_drive(table, parsed);
    const Drive* drive = table.drive(parsed.drive);
    // Only a successful lookup that found nothing starts the search. A failed status, or a
    // directory of that name, goes back to the caller as it is.
    if (!table.auto_swap || drive == nullptr || drive->disks.size() < 2 || found.status != PathStatus::ok ||
        found.kind != NodeKind::missing)
        return found;
    std::optional<DiskHolding> holding = other_disk_holding(table, parsed.drive, path);
    if (!holding) return found;
    // The table takes the new disk before it is published, so the shared state and the caller's
    // copy agree.
    table = std::move(holding->table);
    publish_to_machine(table);
    if (swapped != nullptr) *swapped = true;
    return std::move(holding->file);
}

std::optional<std::string> read_drive_file(const DrivePath& file) {
    if (file.status != PathStatus::ok || file.files == nullptr) return std::nullopt;
    const HostResult<std::unique_ptr<DriveFile>> in = file.files->open(file);
    if (!in.ok()) return std::nullopt;
    std::string text;
    std::array<uint8_t, 4096> buffer{};
    while (true) {
        const HostResult<size_t> got = in.value->read(buffer);
        // A read error drops the text gathered so far, so a caller never gets part of a file as if
        // it were whole.
        if (!got.ok()) return std::nullopt;
        if (got.value == 0) return text;
        text.append(reinterpret_cast<const char*>(buffer.data()), got.value);
    }
}

bool same_drive_file(const DriveFile& open, const DrivePath& path) {
    if (path.status != PathStatus::ok || path.files == nullptr) return false;
    const FileIdentity opened = open.identity();
    // Files on images and in archives have no known identity; without the known() test two such
    // files could compare as equal.
    return opened.known() && opened == path.files->identity_of(path);
}

std::unique_ptr<WholeFilePlace> drive_place(const DrivePath& target) {
    if (target.status != PathStatus::ok || target.files == nullptr) return refusing_place(ENOENT);
    return target.files->whole_file_place(target);
}

namespace {

// Copies the rest of `in` through `write`, which returns 0 or the code.
template <typename Write>
CopyOutcome copy_through(DriveFile& in, Write write) {
    std::array<uint8_t, 64 * 1024> buffer;
    CopyOutcome outcome;
    while (true) {
        const HostResult<size_t> got = in.read(buffer);
        if (!got.ok()) {
            outcome.read_failed = true;
            return outcome;
        }
        if (got.value == 0) return outcome;
        // Only the bytes just read are passed on, since the buffer is not initialised. A failure
        // ends the copy at once, and blocks already written are not undone here.
        if (const int error = write(std::span<const uint8_t>(buffer.data(), got.value)); error != 0) {
            outcome.write_error = error;
            return outcome;
        }
    }
}

}  // namespace

CopyOutcome copy_drive_file(DriveFile& in, DriveWriter& out) {
    return copy_through(in, [&out](std::span<const uint8_t> data) { return out.write(data); });
}

CopyOutcome copy_drive_file(DriveFile& in, WholeFile& out) {
    return copy_through(in, [&out](std::span<const uint8_t> data) { return out.write(data); });
}

}  // namespace zarn::host
