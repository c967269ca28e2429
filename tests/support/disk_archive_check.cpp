/*
 * Puts the bytes into an anonymous in-memory file, indexes that as an archive, and streams its
 * file members back through the same descriptor. The rules about the index as a whole come first,
 * then those about each member. A broken rule is kept as text and ends the walk before the next
 * member, while a member that fails to open or read is only noted in its own record.
 */
#include "tests/support/disk_archive_check.h"

#include <sys/mman.h>
#include <unistd.h>

#include <array>

#include "platform/dos/disk_archive.h"

namespace zarn::test {

ArchiveCheck check_disk_archive(std::span<const uint8_t> bytes) {
    using namespace zarn::host;
    ArchiveCheck check;
    const int fd = memfd_create("checked-archive", MFD_CLOEXEC);
    if (fd < 0) return check;
    if (!bytes.empty() && write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) {
        close(fd);
        return check;
    }
    const ArchiveIndex index = index_archive(fd, "checked", true);
    if (!index.ok() && !index.members.empty()) check.broken = "a refused archive keeps members";
    if (check.broken.empty() && layout_of(index).disks.empty()) check.broken = "a layout without a disk";
    for (const ArchiveMember& member : index.members) {
        if (!check.broken.empty()) break;
        // Directories do not use up the cap. Past it, members are skipped before their names and
        // sizes are looked at.
        if (member.directory || check.reads.size() == MAX_MEMBERS_READ) continue;
        if (member.path.empty() || member.path[0] == '/') check.broken = "a member without a relative name";
        if (member.size > MEMBER_LIMIT) check.broken = "a member that declares more than the limit";
        MemberRead& read = check.reads.emplace_back();
        read.path = member.path;
        std::unique_ptr<MemberStream> stream = MemberStream::open(fd, member);
        read.opened = stream != nullptr;
        if (stream == nullptr) continue;
        std::array<uint8_t, 4096> buffer;
        while (true) {
            const long got = stream->read(buffer);
            if (got <= 0) {
                read.failed = got < 0;
                break;
            }
            read.total += static_cast<uint64_t>(got);
        }
        if (read.total > MEMBER_LIMIT) check.broken = "a member that gives more than the limit";
        // A declared size binds only when the archive really gave one.
        if (member.size_known && read.total > member.size) check.broken = "a member that gives more than it declared";
    }
    close(fd);
    return check;
}

}  // namespace zarn::test
