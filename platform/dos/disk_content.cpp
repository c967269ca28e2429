#include "platform/dos/disk_content.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <span>
#include <vector>

#include "base/byte_order.h"
#include "platform/dos/ascii_case.h"
#include "platform/dos/disk_archive.h"

namespace zarn::host {

namespace {

using namespace std::literals;

struct Signature {
    size_t offset;
    std::string_view magic;
    ContentKind kind;
    std::string_view format;
};

// clang-format off
constexpr Signature SIGNATURES[] = {
    // What the archive reader takes (disk_archive.cpp): archives, and the
    // compressions it undoes around a tar or cpio.
    {0, "PK\x03\x04"sv, ContentKind::archive, "zip"},
    {0, "PK\x05\x06"sv, ContentKind::archive, "zip"},
    {0, "PK\x07\x08"sv, ContentKind::archive, "zip"},
    {0, "7z\xBC\xAF\x27\x1C"sv, ContentKind::archive, "7z"},
    {0, "Rar!\x1A\x07"sv, ContentKind::archive, "rar"},
    {0, "MSCF"sv, ContentKind::archive, "cab"},
    {2, "-lh"sv, ContentKind::archive, "lzh"},
    {2, "-lz"sv, ContentKind::archive, "lzh"},
    {0, "xar!"sv, ContentKind::archive, "xar"},
    {257, "ustar"sv, ContentKind::archive, "tar"},
    {0, "070707"sv, ContentKind::archive, "cpio"},
    {0, "070701"sv, ContentKind::archive, "cpio"},
    {0, "070702"sv, ContentKind::archive, "cpio"},
    {0, "\xC7\x71"sv, ContentKind::archive, "cpio"},
    {0, "\x71\xC7"sv, ContentKind::archive, "cpio"},
    {32769, "CD001"sv, ContentKind::archive, "iso9660"},
    {0, "\x1F\x8B"sv, ContentKind::archive, "gzip"},
    {0, "BZh"sv, ContentKind::archive, "bzip2"},
    {0, "\xFD" "7zXZ\x00"sv, ContentKind::archive, "xz"},
    {0, "\x28\xB5\x2F\xFD"sv, ContentKind::archive, "zstd"},
    {0, "\x04\x22\x4D\x18"sv, ContentKind::archive, "lz4"},
    {0, "LZIP"sv, ContentKind::archive, "lzip"},
    {0, "\x1F\x9D"sv, ContentKind::archive, "compress"},
    // Other files that are given where a disk is meant.
    {0, "%PDF-"sv, ContentKind::other, "PDF document"},
    {0, "\x89PNG\r\n\x1A\n"sv, ContentKind::other, "PNG image"},
    {0, "\xFF\xD8\xFF"sv, ContentKind::other, "JPEG image"},
    {0, "GIF8"sv, ContentKind::other, "GIF image"},
    {0, "\x7F" "ELF"sv, ContentKind::other, "ELF program"},
    {0, "MZ"sv, ContentKind::other, "DOS or Windows program"},
    // Archives and compressions the archive reader does not take.
    {0, "!<arch>\n"sv, ContentKind::other, "ar archive, unsupported"},
    {0, "\xED\xAB\xEE\xDB"sv, ContentKind::other, "RPM package, unsupported"},
    {0, "\x60\xEA"sv, ContentKind::other, "ARJ archive, unsupported"},
    {0, "ZOO "sv, ContentKind::other, "Zoo archive, unsupported"},
    {0, "WARC/"sv, ContentKind::other, "WARC archive, unsupported"},
    {0, "\x89LZO\x00\r\n\x1A\n"sv, ContentKind::other, "lzop data, unsupported"},
    {0, "LRZI"sv, ContentKind::other, "lrzip data, unsupported"},
};

// The names archives and compressed files come as, longer before shorter
// where one ends another.
constexpr std::string_view ARCHIVE_EXTENSIONS[] = {
    "tar.gz", "tar.bz2", "tar.xz", "tar.zst", "tar.lz", "tar.z",
    "zip", "7z", "rar", "tar", "tgz", "tbz", "tbz2", "txz", "tzst", "gz", "bz2", "xz", "zst", "lz", "lz4",
    "lzma", "z", "lzh", "lha", "cab", "iso", "cpio", "xar", "arj", "zoo", "jar",
};

// The sizes of the floppies DOS wrote, 160K to 2.88M, 1.68M DMF included.
constexpr uint64_t FLOPPY_SIZES[] = {
    163840, 184320, 327680, 368640, 737280, 1228800, 1474560, 1720320, 2949120,
};
// clang-format on

// What is read of a file's start: enough for the signature of iso9660.
constexpr size_t HEAD_BYTES = 32769 + 5;
// A zip's end-of-directory record is in its last 22 bytes and the comment
// after it, at most 65535 bytes.
constexpr size_t ZIP_TAIL_BYTES = 22 + 65535;

// Up to out.size() bytes from `offset` on; how many were read.
size_t read_at(int fd, uint64_t offset, std::span<uint8_t> out) {
    size_t done = 0;
    while (done < out.size()) {
        const ssize_t got = pread(fd, out.data() + done, out.size() - done, static_cast<off_t>(offset + done));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        done += static_cast<size_t>(got);
    }
    return done;
}

uint64_t load_le64(const uint8_t* p) { return uint64_t{load_le32(p)} | uint64_t{load_le32(p + 4)} << 32; }

// A zip's directory is found from the record at its end: a zip cut short
// has none.
std::string_view zip_damage(int fd, uint64_t size) {
    const uint64_t from = size > ZIP_TAIL_BYTES ? size - ZIP_TAIL_BYTES : 0;
    std::vector<uint8_t> tail(static_cast<size_t>(size - from));
    tail.resize(read_at(fd, from, tail));
    constexpr std::string_view END_RECORD = "PK\x05\x06"sv;
    const auto found = std::search(tail.begin(), tail.end(), END_RECORD.begin(), END_RECORD.end(),
                                   [](uint8_t a, char b) { return a == static_cast<uint8_t>(b); });
    return found == tail.end() ? "directory missing: cut short?" : "";
}

// A 7-Zip archive's start header says where its header is, at its end: one
// cut short ends before it.
std::string_view seven_zip_damage(std::span<const uint8_t> head, uint64_t size) {
    if (head.size() < 32) return "header missing: cut short?";
    const uint64_t offset = load_le64(&head[12]);
    const uint64_t length = load_le64(&head[20]);
    if (offset > size || length > size || 32 + offset + length > size) return "header missing: cut short?";
    return "";
}

bool has_signature(std::span<const uint8_t> head, const Signature& s) {
    if (head.size() < s.offset + s.magic.size()) return false;
    for (size_t i = 0; i < s.magic.size(); ++i)
        if (head[s.offset + i] != static_cast<uint8_t>(s.magic[i])) return false;
    return true;
}

// A start only a boot sector has: the jump over the parameter block; or the
// FAT of a DOS 1.x floppy (media descriptor, then FF FF) in sector 1.
bool boot_sector_like(std::span<const uint8_t> head) {
    if (!head.empty() && (head[0] == 0xEB || head[0] == 0xE9)) return true;
    return head.size() >= 515 && head[512] >= 0xF8 && head[513] == 0xFF && head[514] == 0xFF;
}

// Bytes that only text has: no control character but tab, line and page
// breaks, ESC (coloured text) and the DOS end-of-file mark. Bytes above 127
// may be any code page's letters.
bool text_like(std::span<const uint8_t> head) {
    return std::all_of(head.begin(), head.end(), [](uint8_t b) {
        return (b >= 0x20 && b != 0x7F) || b == '\t' || b == '\n' || b == '\r' || b == '\f' || b == 0x1A || b == 0x1B;
    });
}

}  // namespace

DiskContent disk_content(int fd) {
    struct stat st {};
    const uint64_t size = fstat(fd, &st) == 0 && st.st_size > 0 ? static_cast<uint64_t>(st.st_size) : 0;
    if (size == 0) return {ContentKind::other, "empty", ""};
    std::vector<uint8_t> head(static_cast<size_t>(std::min<uint64_t>(size, HEAD_BYTES)));
    head.resize(read_at(fd, 0, head));
    for (const Signature& s : SIGNATURES) {
        if (!has_signature(head, s)) continue;
        DiskContent content{s.kind, s.format, ""};
        if (s.format == "zip") content.damage = zip_damage(fd, size);
        if (s.format == "7z") content.damage = seven_zip_damage(head, size);
        return content;
    }
    if (boot_sector_like(head) ||
        std::find(std::begin(FLOPPY_SIZES), std::end(FLOPPY_SIZES), size) != std::end(FLOPPY_SIZES))
        return {ContentKind::image, "", ""};
    if (text_like(head)) return {ContentKind::other, "text", ""};
    return {};
}

std::string_view archive_extension(std::string_view name) {
    for (const std::string_view extension : ARCHIVE_EXTENSIONS) {
        if (name.size() <= extension.size() || name[name.size() - extension.size() - 1] != '.') continue;
        if (same_name_ignoring_case(name.substr(name.size() - extension.size()), extension)) return extension;
    }
    return "";
}

std::string refusal_of_file(const std::string& path, std::string_view given, const FatMount& fat,
                            const ArchiveMount& archive) {
    // A file that cannot be opened or read tells nothing.
    if (fat.status == FatStatus::cannot_open || fat.status == FatStatus::io_error) return fat.error;
    // An archive the library reads, refused by this system's own rules.
    if (archive.recognised && archive.damage.empty()) return archive.error;
    const std::string head = std::string(given) + ": ";
    // Compressed data that decodes at its start, with no archive in it.
    if (!archive.compression.empty())
        return head + "neither an archive nor a floppy image (" + archive.compression + ", no archive inside)";
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return fat.error;
    const DiskContent content = disk_content(fd);
    close(fd);
    const std::string_view named = archive_extension(given);
    if (archive.recognised || content.kind == ContentKind::archive ||
        (content.kind == ContentKind::unknown && !named.empty())) {
        // Without the library nothing is known of it: the line says what
        // is missing.
        if (archive.library_missing) return archive.error;
        const std::string_view format = content.kind == ContentKind::archive ? content.format : named;
        std::string line = head + "damaged or truncated archive";
        if (!format.empty()) line += " (" + std::string(format) + ")";
        if (!content.damage.empty()) return line + ": " + std::string(content.damage);
        return line + ": " + (archive.damage.empty() ? "it cannot be read" : archive.damage);
    }
    if (content.kind == ContentKind::image || image_name(given)) return fat.error;
    std::string line = head + "neither an archive nor a floppy image";
    if (content.kind == ContentKind::other) line += " (" + std::string(content.format) + ")";
    return line;
}

}  // namespace zarn::host
