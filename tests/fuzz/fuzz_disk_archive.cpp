// Any bytes as an archive of disks: indexing (with every member's start
// decoded), the layout of its disks and reading every member to its end
// must neither crash nor read out of bounds, and must end. A member that
// reads to its end gives no more than it declared, nor more than the limit.
#include <sys/mman.h>
#include <unistd.h>

#include <array>
#include <cstdint>

#include "platform/dos/disk_archive.h"

namespace {

constexpr size_t MAX_MEMBERS_READ = 32;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace zarn::host;
    const int fd = memfd_create("fuzz-archive", MFD_CLOEXEC);
    if (fd < 0) return 0;
    if (size > 0 && write(fd, data, size) != static_cast<ssize_t>(size)) {
        close(fd);
        return 0;
    }
    const ArchiveIndex index = index_archive(fd, "fuzz", true);
    if (!index.ok() && !index.members.empty()) __builtin_trap();
    const ArchiveLayout layout = layout_of(index);
    if (layout.disks.empty()) __builtin_trap();
    size_t read = 0;
    for (const ArchiveMember& member : index.members) {
        if (member.directory || read++ == MAX_MEMBERS_READ) continue;
        if (member.path.empty() || member.path[0] == '/' || member.size > MEMBER_LIMIT) __builtin_trap();
        std::unique_ptr<MemberStream> stream = MemberStream::open(fd, member);
        if (stream == nullptr) continue;
        std::array<uint8_t, 4096> buffer;
        uint64_t total = 0;
        while (true) {
            const long got = stream->read(buffer);
            if (got <= 0) break;
            total += static_cast<uint64_t>(got);
        }
        if (total > MEMBER_LIMIT || (member.size_known && total > member.size)) __builtin_trap();
    }
    close(fd);
    return 0;
}
