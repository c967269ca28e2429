// Archives that hold install disks (zip, 7z, tar and its compressed forms,
// lzh, cab, rar, cpio, iso9660, xar: what libarchive reads), read-only.
//
// An archive is indexed in one pass over its headers; a member's bytes are
// read only when asked for, by a new pass that stops at that member and
// streams it. Every member is checked while indexing: a name that would
// leave the archive's root (an absolute name, a ".." in it), a symbolic or
// hard link, a device or FIFO, an encrypted member, or one larger than
// MEMBER_LIMIT makes the whole archive refused with one line, as do more
// than MEMBER_COUNT_LIMIT members or more than ARCHIVE_SIZE_LIMIT bytes of
// them. A member whose name the library cannot give in this process's
// locale (a 7-Zip or UTF-8 zip name that is not ASCII, in the C locale) is
// left out, with a note naming it. No member's name ever reaches a host
// path; member names in lines and notes are made visible
// (base/visible_text.h).
//
// How an archive's members make disks (ArchiveLayout) follows the rules of
// disk sets (disk_set.h): disk folders and images at its top make a changer
// in natural order, anything else beside them one disk; one folder around
// all of it (zarn-disks/disk1.img ..., a desktop's Zarn/Disk 1/ ...) is
// looked through.
//
// A disk in an archive is named in the drive table as the archive's
// canonical path, ARCHIVE_MEMBER_MARK and the member: "" for the whole
// archive, "FOLDER/" for a top folder, "NAME.IMG" for an image member.
// Canonical paths never hold "//", so the first one is the mark.
//
// libarchive is loaded by the first index or member read of the process
// (archive_library.h), so a process that reads no archive never maps it.
// Without it an archive is refused with the one line that names its
// package, and a member cannot be opened.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos/disk_set.h"

namespace zarn::host {

// The most bytes a member may hold. Files are streamed whatever their size,
// but a member that declares more, or turns out longer, than this is refused
// (a zip bomb makes gigabytes of a few kilobytes); an image member is held
// in memory whole.
inline constexpr uint64_t MEMBER_LIMIT = 64ull << 20;
// The most members an archive may hold.
inline constexpr size_t MEMBER_COUNT_LIMIT = 65536;
// The most bytes an archive's members may hold in all, as their headers
// declare them.
inline constexpr uint64_t ARCHIVE_SIZE_LIMIT = 2ull << 30;

inline constexpr std::string_view ARCHIVE_MEMBER_MARK = "//";

struct ArchiveMember {
    std::string path;  // "/"-separated below the archive's root, no "./", no trailing "/"
    bool directory = false;
    uint64_t size = 0;  // as the header declares it (0 when it declares none)
    bool size_known = false;
    unsigned mode = 0644;  // the permission bits a copy gets
    size_t position = 0;   // its place among the archive's headers, from 0
};

struct ArchiveIndex {
    std::string error;        // one line when the archive is refused, else ""
    bool recognised = false;  // the library knew the archive's format
    // The archive library could not be loaded: `error` says so and names
    // its package; nothing is known of the archive.
    bool library_missing = false;
    std::string format;  // its short name: "zip", "7z", "tar.gz"...
    // When the refusal is that the library could not read the archive's
    // bytes: its reason in a few words ("Unrecognized archive format",
    // "member BIG.DAT: ZIP decompression failed"), else "".
    std::string damage;
    // A compression the library undid ("gzip") when it found no archive of
    // a known format inside, else "".
    std::string compression;
    std::vector<ArchiveMember> members;  // in the archive's order
    // Lines for the user, each beginning with the archive's name, about
    // members left out ("NAME: member X left out: ...").
    std::vector<std::string> notes;
    bool ok() const { return error.empty(); }
};

// Indexes the archive open on `fd` (read with pread, so the descriptor's
// offset is left alone); `name` stands for it in the error. With `probe`
// (the check when mounting), the first block of every file member is
// decoded too, so that a method the library cannot decode or a damaged
// start is refused now rather than when the file is read, and the notes are
// made: a member left out for its name is named as its bytes read as UTF-8.
ArchiveIndex index_archive(int fd, std::string_view name, bool probe);

// How many times this process has indexed an archive.
size_t index_passes();

// The archive on `fd` read by libarchive, a member streamed from its start.
class MemberStream {
public:
    ~MemberStream();
    MemberStream(const MemberStream&) = delete;
    MemberStream& operator=(const MemberStream&) = delete;

    // A new pass over the archive on `fd` that stops at `member`; nullptr
    // when the archive cannot be read so far or holds something else there
    // now (damage: the back end's EIO).
    static std::unique_ptr<MemberStream> open(int fd, const ArchiveMember& member);

    // Up to out.size() bytes from where the last read ended; 0 at the end;
    // -1 when the data is damaged, ends before its declared size, or runs
    // past it or past MEMBER_LIMIT.
    long read(std::span<uint8_t> out);

private:
    struct State;
    explicit MemberStream(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
};

// The whole of a member, when it can be read and holds at most MEMBER_LIMIT.
bool read_member(int fd, const ArchiveMember& member, std::vector<uint8_t>& out);

// The most folders around everything that are looked through.
inline constexpr int MAX_WRAPPERS = 8;

// How an archive's members make disks, by the rules of disk_set.h: the
// members (as they follow the mark) that are its disks, in order ("" or
// "FOLDER/" for the members below a folder, "NAME.IMG" for an image), and
// the names left out at the top, below any wrapper.
struct ArchiveLayout {
    std::vector<std::string> disks;
    std::vector<LeftOut> left_out;
};

ArchiveLayout layout_of(const ArchiveIndex& index);

// A drive table's disk that lies in an archive, split at the mark.
struct ArchiveDisk {
    bool in_archive = false;
    std::string archive;  // the archive's host path
    std::string member;   // what follows the mark
};

ArchiveDisk split_archive_disk(std::string_view disk);
std::string archive_disk_name(std::string_view archive, std::string_view member);

}  // namespace zarn::host
