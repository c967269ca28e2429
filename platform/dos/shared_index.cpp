/*
 * Passes archive indexes from one process to the programs it starts. share_archive_index encodes
 * an index into an in-memory file, seals it and adds its key and descriptor number to an
 * environment variable; from then on the descriptor has to stay open under that number. On the
 * reading side listed_descriptor finds the entry, index_in checks the seals and maps the file, and
 * decode_archive_index rebuilds the index or gives nothing. Encoder and decoder must keep the same
 * fields in the same order.
 */
#include "platform/dos/shared_index.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

namespace zarn::host {

namespace {

constexpr uint32_t MAGIC = 0x31494158;  // "XAI1"
// Used both to seal and to check, so a file lacking one of these seals is refused by index_in. The
// shrink seal also keeps the mapped pages from being cut away during a read.
constexpr unsigned SEALS = F_SEAL_SEAL | F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE;

// Lowest byte first, whatever the host's byte order: 258 becomes 2, 1 and six zeros.
void put_u64(std::vector<uint8_t>& out, uint64_t v) {
    for (int i = 0; i < 8; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

void put_text(std::vector<uint8_t>& out, std::string_view text) {
    put_u64(out, text.size());
    out.insert(out.end(), text.begin(), text.end());
}

// Reads what encode wrote, each field checked against what is left.
class FieldReader {
public:
    explicit FieldReader(std::span<const uint8_t> bytes) : bytes_(bytes) {}
    bool u64(uint64_t& v) {
        // at_ never passes the end, so this subtraction cannot wrap.
        if (bytes_.size() - at_ < 8) return false;
        v = 0;
        for (int i = 0; i < 8; ++i) v |= uint64_t{bytes_[at_ + static_cast<size_t>(i)]} << (8 * i);
        at_ += 8;
        return true;
    }
    bool text(std::string& out, uint64_t most) {
        uint64_t size = 0;
        // The length is compared with what is left rather than added to at_, where a huge value
        // could overflow.
        if (!u64(size) || size > most || size > bytes_.size() - at_) return false;
        out.assign(reinterpret_cast<const char*>(bytes_.data() + at_), static_cast<size_t>(size));
        at_ += static_cast<size_t>(size);
        return true;
    }
    bool done() const { return at_ == bytes_.size(); }

private:
    std::span<const uint8_t> bytes_;
    size_t at_ = 0;
};

std::string key_text(const ArchiveKey& key) {
    return std::to_string(key.device) + "." + std::to_string(key.inode) + "." + std::to_string(key.size) + "." +
           std::to_string(key.modified.tv_sec) + "." + std::to_string(key.modified.tv_nsec);
}

// The descriptor that the environment lists for `key`; -1 when none. With
// `rewritten`, the one listed for the same device and inode under another
// size or time.
int listed_descriptor(const ArchiveKey& key, bool rewritten = false) {
    const char* list = std::getenv(ARCHIVE_INDEXES_VARIABLE);
    if (list == nullptr) return -1;
    // The @ closes the key, so a time ending in 5 does not match an entry ending in 50.
    const std::string exact = key_text(key) + "@";
    // The last dot does the same for the inode: 8.4. does not match 8.42.
    const std::string file = std::to_string(key.device) + "." + std::to_string(key.inode) + ".";
    std::string_view rest = list;
    while (!rest.empty()) {
        const size_t end = std::min(rest.find(';'), rest.size());
        const std::string_view entry = rest.substr(0, end);
        rest.remove_prefix(std::min(end + 1, rest.size()));
        const bool wanted = rewritten ? entry.starts_with(file) && !entry.starts_with(exact) : entry.starts_with(exact);
        const size_t at = entry.find('@');
        if (!wanted || at == std::string_view::npos) continue;
        const std::string number(entry.substr(at + 1));
        char* stop = nullptr;
        const long fd = std::strtol(number.c_str(), &stop, 10);
        // A matching entry with a bad number ends the search instead of trying later ones. A
        // number too large for strtol comes back as its largest value and fails the range check.
        if (number.empty() || *stop != '\0' || fd < 0 || fd > 1 << 20) return -1;
        return static_cast<int>(fd);
    }
    return -1;
}

}  // namespace

std::vector<uint8_t> encode_archive_index(const ArchiveIndex& index) {
    std::vector<uint8_t> out;
    put_u64(out, MAGIC);
    put_text(out, index.format);
    put_u64(out, index.members.size());
    for (const ArchiveMember& m : index.members) {
        put_text(out, m.path);
        put_u64(out, m.size);
        put_u64(out, m.position);
        put_u64(out, m.mode);
        // Bit 0 is the directory flag and bit 1 the known size, so a directory of known size gives
        // 3; the decoder refuses anything higher.
        put_u64(out, (m.directory ? 1u : 0u) | (m.size_known ? 2u : 0u));
    }
    return out;
}

std::optional<ArchiveIndex> decode_archive_index(std::span<const uint8_t> bytes) {
    FieldReader in(bytes);
    ArchiveIndex index;
    index.recognised = true;
    uint64_t magic = 0;
    uint64_t count = 0;
    if (!in.u64(magic) || magic != MAGIC || !in.text(index.format, 64) || !in.u64(count) || count > MEMBER_COUNT_LIMIT)
        return std::nullopt;
    // The count was held to MEMBER_COUNT_LIMIT above, so damaged bytes cannot ask for an unbounded
    // allocation here.
    index.members.resize(static_cast<size_t>(count));
    // Positions must strictly rise; the first member is exempt from the comparison, so it may
    // stand at 0.
    size_t previous = 0;
    for (size_t i = 0; i < index.members.size(); ++i) {
        ArchiveMember& m = index.members[i];
        uint64_t position = 0;
        uint64_t mode = 0;
        uint64_t flags = 0;
        if (!in.text(m.path, 1 << 16) || m.path.empty() || !in.u64(m.size) || !in.u64(position) || !in.u64(mode) ||
            !in.u64(flags))
            return std::nullopt;
        // As the indexer makes them: in the archive's order, within its
        // limits, a file's mode one of the two a copy gets.
        if (m.size > MEMBER_LIMIT || (i > 0 && position <= previous) || (mode != 0644 && mode != 0444) || flags > 3)
            return std::nullopt;
        m.position = static_cast<size_t>(position);
        previous = m.position;
        m.mode = static_cast<unsigned>(mode);
        m.directory = (flags & 1) != 0;
        m.size_known = (flags & 2) != 0;
    }
    // Bytes left over after the last member make the whole index invalid.
    if (!in.done()) return std::nullopt;
    return index;
}

bool share_archive_index(const ArchiveKey& key, const ArchiveIndex& index) {
    if (listed_descriptor(key) >= 0) return true;
    const std::vector<uint8_t> bytes = encode_archive_index(index);
    // Without MFD_ALLOW_SEALING the seals below would be refused. Close-on-exec is left off, since
    // the started programs must inherit the descriptor.
    const int made = memfd_create("zarn-archive-index", MFD_ALLOW_SEALING);
    if (made < 0) return false;
    // Above the standard descriptors and the ones a program opens first.
    const int fd = made >= 10 ? made : fcntl(made, F_DUPFD, 10);
    // Also closes the first descriptor when the duplication failed and fd is -1.
    if (fd != made) close(made);
    if (fd < 0) return false;
    // All the bytes must be in before sealing, as F_SEAL_WRITE refuses later writes; a short write
    // counts as failure.
    const bool written = pwrite(fd, bytes.data(), bytes.size(), 0) == static_cast<ssize_t>(bytes.size());
    if (!written || fcntl(fd, F_ADD_SEALS, SEALS) != 0) {
        close(fd);
        return false;
    }
    const char* list = std::getenv(ARCHIVE_INDEXES_VARIABLE);
    // Added only once the file is written and sealed, so an entry never names a half-made index.
    // Earlier entries are kept in front.
    std::string value = list != nullptr && *list != '\0' ? std::string(list) + ";" : std::string();
    value += key_text(key) + "@" + std::to_string(fd);
    setenv(ARCHIVE_INDEXES_VARIABLE, value.c_str(), 1);
    return true;
}

namespace {

// The index in the sealed file on `fd`, checked whole.
std::optional<ArchiveIndex> index_in(int fd) {
    if (fd < 0) return std::nullopt;
    // Only a sealed file: what was shared is what is read.
    const int seals = fcntl(fd, F_GET_SEALS);
    struct stat st {};
    // F_GET_SEALS fails on a descriptor that is no sealable file, which covers a number that now
    // means something else. An empty file is refused because mmap takes no zero length.
    if (seals < 0 || (static_cast<unsigned>(seals) & SEALS) != SEALS || fstat(fd, &st) != 0 || st.st_size <= 0)
        return std::nullopt;
    const size_t size = static_cast<size_t>(st.st_size);
    // A mapping leaves the file offset alone, which the processes that inherited the descriptor
    // share.
    void* at = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
    if (at == MAP_FAILED) return std::nullopt;
    // The decoder copies the texts into strings, so the index outlives the unmapping.
    std::optional<ArchiveIndex> index = decode_archive_index({static_cast<const uint8_t*>(at), size});
    munmap(at, size);
    return index;
}

}  // namespace

std::optional<ArchiveIndex> shared_archive_index(const ArchiveKey& key) { return index_in(listed_descriptor(key)); }

std::optional<ArchiveIndex> shared_index_of_rewritten(const ArchiveKey& key) {
    return index_in(listed_descriptor(key, true));
}

}  // namespace zarn::host
