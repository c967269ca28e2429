#include "platform/dos/archive_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <limits>
#include <string>
#include <unordered_map>

#include "base/visible_text.h"
#include "platform/dos/ascii_case.h"
#include "platform/dos/fat_format.h"
#include "platform/dos/fat_volume.h"
#include "platform/dos/machine_state.h"
#include "platform/dos/read_only_files.h"
#include "platform/dos/shared_index.h"

namespace zarn::host {

namespace {

// An archive open for reading, with its index.
struct OpenArchive {
    int fd = -1;
    ArchiveIndex index;
    // The archive was rewritten in place since dos indexed it: the index is
    // that of its earlier bytes, and no member of it can be read.
    bool rewritten = false;
    ~OpenArchive() {
        if (fd >= 0) close(fd);
    }
};

// What the host says the archive is now: the cache (and an index dos
// shared) holds while it stays so.
using Identity = ArchiveKey;

Identity archive_identity(const struct stat& st) { return {st.st_dev, st.st_ino, st.st_size, st.st_mtim}; }

// A few entries, the oldest dropped first.
template <typename Value>
class SmallCache {
public:
    std::shared_ptr<Value> find(const std::string& key, const Identity& id) const {
        for (const Entry& e : entries_)
            if (e.key == key && e.id == id) return e.value;
        return nullptr;
    }
    void put(std::string key, const Identity& id, std::shared_ptr<Value> value) {
        std::erase_if(entries_, [&](const Entry& e) { return e.key == key; });
        if (entries_.size() == CAPACITY) entries_.erase(entries_.begin());
        entries_.push_back({std::move(key), id, std::move(value)});
    }

private:
    static constexpr size_t CAPACITY = 8;
    struct Entry {
        std::string key;
        Identity id;
        std::shared_ptr<Value> value;
    };
    std::vector<Entry> entries_;
};

// The archive at `path`, opened and indexed (`name` standing for it in the
// lines), or from the cache; nullptr when it cannot be opened, is not the
// file `mounted` says (when known), or does not index now, with why in
// `failure` when asked for.
std::shared_ptr<const OpenArchive> open_indexed(const std::string& path, std::string_view name, bool probe,
                                                FileIdentity mounted, Identity& id, ArchiveIndex* failure) {
    static SmallCache<const OpenArchive> cache;
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        if (failure != nullptr) failure->error = std::string(name) + ": cannot be opened";
        return nullptr;
    }
    auto opened = std::make_shared<OpenArchive>();
    opened->fd = fd;
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        if (failure != nullptr) failure->error = std::string(name) + ": not a regular file";
        return nullptr;
    }
    if (mounted.known() && identity_of(fd) != mounted) {
        if (failure != nullptr) failure->error = std::string(name) + ": not the archive that was mounted";
        return nullptr;
    }
    id = archive_identity(st);
    if (!probe) {
        if (std::shared_ptr<const OpenArchive> known = cache.find(path, id)) return known;
        // Indexed once a dos run, by dos when it mounted the archive.
        if (std::optional<ArchiveIndex> shared = shared_archive_index(id)) {
            opened->index = std::move(*shared);
            cache.put(path, id, opened);
            return opened;
        }
        // The names stay those dos mounted; their bytes are gone.
        if (std::optional<ArchiveIndex> earlier = shared_index_of_rewritten(id)) {
            opened->index = std::move(*earlier);
            opened->rewritten = true;
            cache.put(path, id, opened);
            return opened;
        }
    }
    opened->index = index_archive(fd, name, probe);
    change_machine_counts([](MachineCounts& c) { ++c.archive_indexes; });
    if (!opened->index.ok()) {
        if (failure != nullptr) *failure = std::move(opened->index);
        return nullptr;
    }
    cache.put(path, id, opened);
    return opened;
}

// A member's bytes held whole, for a FAT volume over them.
class HeldBytes final : public ByteSource {
public:
    explicit HeldBytes(std::vector<uint8_t> bytes) : bytes_(std::move(bytes)), view_(bytes_) {}
    uint64_t size() const override { return view_.size(); }
    bool read_at(uint64_t offset, std::span<uint8_t> out) const override { return view_.read_at(offset, out); }

private:
    std::vector<uint8_t> bytes_;
    MemoryByteSource view_;
};

// The image member `member` of an archive, mounted; the error set when not.
FatMount mount_image_member(const OpenArchive& archive, const std::string& member, const std::string& name) {
    for (const ArchiveMember& m : archive.index.members) {
        if (m.directory || m.path != member) continue;
        std::vector<uint8_t> bytes;
        if (archive.rewritten || !read_member(archive.fd, m, bytes)) {
            FatMount failed;
            failed.status = FatStatus::io_error;
            failed.error = name + ": member " + visible_text(member) + " cannot be read";
            return failed;
        }
        return mount_fat(std::make_unique<HeldBytes>(std::move(bytes)), name + ": member " + visible_text(member));
    }
    FatMount missing;
    missing.status = FatStatus::cannot_open;
    missing.error = name + ": no member " + visible_text(member);
    return missing;
}

// A file or directory of a disk in an archive.
struct Node {
    std::string name;
    bool directory = false;
    size_t member = std::numeric_limits<size_t>::max();  // none: a folder only names imply
    std::vector<size_t> children;                        // in the archive's order
};

class ArchiveFile final : public DriveFile {
public:
    ArchiveFile(std::shared_ptr<const DriveFiles> owner, std::unique_ptr<MemberStream> stream, unsigned mode)
        : owner_(std::move(owner)), stream_(std::move(stream)), mode_(mode) {}
    HostResult<size_t> read(std::span<uint8_t> out) override {
        const long got = stream_->read(out);
        if (got < 0) return HostError{EIO};
        return static_cast<size_t>(got);
    }
    unsigned mode() const override { return mode_; }

private:
    std::shared_ptr<const DriveFiles> owner_;  // keeps the archive open
    std::unique_ptr<MemberStream> stream_;
    unsigned mode_;
};

class ArchiveFiles final : public ReadOnlyFiles {
public:
    // The members below `prefix` ("" or "FOLDER/") make the disk.
    ArchiveFiles(std::shared_ptr<const OpenArchive> archive, std::string_view prefix) : archive_(std::move(archive)) {
        nodes_.push_back({"", true, std::numeric_limits<size_t>::max(), {}});
        const std::vector<ArchiveMember>& members = archive_->index.members;
        for (size_t i = 0; i < members.size(); ++i) {
            const ArchiveMember& m = members[i];
            if (!m.path.starts_with(prefix) || m.path.size() == prefix.size()) continue;
            add(std::string_view(m.path).substr(prefix.size()), i);
        }
    }

    DrivePath look_up(const DosPathNames& parsed) const override {
        size_t at = 0;
        DrivePath out = walk_disk_names(parsed.names, [&](const std::string& name) {
            const size_t child = child_named(at, name);
            if (child == 0) return LookupStep{StepKind::missing, {}};
            at = child;
            return LookupStep{nodes_[child].directory ? StepKind::directory : StepKind::file, nodes_[child].name};
        });
        if (out.kind != NodeKind::missing) out.node.put(at);
        return out;
    }

    std::string what() const override { return archive_->index.format + " archive"; }
    bool names_in_cp437() const override { return false; }

    // Indexed, the archive is held open: it stays readable.
    bool reachable() const override { return true; }

    HostResult<std::unique_ptr<DriveFile>> open(const DrivePath& file) const override {
        const size_t at = file.node.get<size_t>();
        if (file.kind != NodeKind::file || at >= nodes_.size() || nodes_[at].directory)
            return HostError{file.kind == NodeKind::directory ? EISDIR : ENOENT};
        if (archive_->rewritten) return HostError{EIO};
        const ArchiveMember& member = archive_->index.members[nodes_[at].member];
        std::unique_ptr<MemberStream> stream = MemberStream::open(archive_->fd, member);
        if (stream == nullptr) return HostError{EIO};
        return std::unique_ptr<DriveFile>(std::make_unique<ArchiveFile>(file.files, std::move(stream), member.mode));
    }

    HostResult<std::vector<DriveEntry>> list(const DrivePath& directory) const override {
        const size_t at = directory.node.get<size_t>();
        if (directory.kind != NodeKind::directory || at >= nodes_.size()) return HostError{ENOTDIR};
        std::vector<DriveEntry> out;
        for (const size_t child : nodes_[at].children) {
            const Node& n = nodes_[child];
            out.push_back({n.name, n.directory, n.directory ? 0 : archive_->index.members[n.member].size});
        }
        return out;
    }

    // No free cluster, as on every disk that cannot be written; the total
    // counts what the disk's files hold, in clusters of 32 KiB.
    HostResult<disk_free_info> free_space(const FreeSpaceQuery&) const override {
        uint64_t bytes = 0;
        for (const Node& n : nodes_)
            if (!n.directory) bytes += archive_->index.members[n.member].size;
        disk_free_info info{};
        info.sectors_per_cluster = 64;
        info.bytes_per_sector = 512;
        info.total_clusters = static_cast<uint16_t>(std::min<uint64_t>((bytes + 32767) / 32768, 0xFFFF));
        info.free_clusters = 0;
        return info;
    }

private:
    // The key of `parent`'s child `name` in children_by_name_: the parent's
    // number, then the name in capitals, so that names that differ only in
    // case share a key, as DOS compares names.
    static std::string child_key(size_t parent, std::string_view name) {
        return std::to_string(parent) + '/' + to_ascii_upper(name);
    }

    // The child of `parent` named `name` ignoring case (the first such in
    // the archive's order); 0 when there is none.
    size_t child_named(size_t parent, std::string_view name) const {
        const auto found = children_by_name_.find(child_key(parent, name));
        return found == children_by_name_.end() ? 0 : found->second;
    }

    // Puts member `member` at `path` (below the disk's root) into the tree,
    // with the folders on its way; left out when a name on the way is no
    // 8.3 name, or a file of that name is there already.
    void add(std::string_view path, size_t member) {
        std::vector<std::string_view> names;
        for (size_t start = 0; start <= path.size();) {
            const size_t end = std::min(path.find('/', start), path.size());
            names.push_back(path.substr(start, end - start));
            start = end + 1;
        }
        for (const std::string_view n : names)
            if (!is_short_name(n)) return;
        const bool directory = archive_->index.members[member].directory;
        size_t at = 0;
        for (size_t i = 0; i < names.size(); ++i) {
            const bool last = i + 1 == names.size();
            const bool want_directory = !last || directory;
            size_t child = child_named(at, names[i]);
            if (child != 0) {
                if (!nodes_[child].directory || !want_directory) return;  // the first of the name stays
                if (last) nodes_[child].member = member;
                at = child;
                continue;
            }
            nodes_.push_back({std::string(names[i]),
                              want_directory,
                              want_directory && !last ? std::numeric_limits<size_t>::max() : member,
                              {}});
            child = nodes_.size() - 1;
            nodes_[at].children.push_back(child);
            children_by_name_.emplace(child_key(at, names[i]), child);
            at = child;
        }
    }

    std::shared_ptr<const OpenArchive> archive_;
    std::vector<Node> nodes_;  // [0] is the root
    // Every node but the root, by child_key of its parent and its name: a
    // name is added and looked up in the same time however many names its
    // folder holds.
    std::unordered_map<std::string, size_t> children_by_name_;
};

}  // namespace

std::shared_ptr<const DriveFiles> open_archive_files(const ArchiveDisk& disk, FileIdentity mounted,
                                                     ImageBackEnd image_back_end) {
    static SmallCache<const DriveFiles> disks;
    if (!disk.in_archive) return nullptr;
    Identity id;
    const std::shared_ptr<const OpenArchive> archive =
        open_indexed(disk.archive, disk.archive, false, mounted, id, nullptr);
    if (archive == nullptr) return nullptr;
    const std::string key = archive_disk_name(disk.archive, disk.member);
    if (std::shared_ptr<const DriveFiles> known = disks.find(key, id)) return known;
    std::shared_ptr<const DriveFiles> files;
    if (disk.member.empty() || disk.member.ends_with('/')) {
        files = std::make_shared<ArchiveFiles>(archive, disk.member);
    } else {
        FatMount mount = mount_image_member(*archive, disk.member, disk.archive);
        if (!mount.ok()) return nullptr;
        files = image_back_end(std::move(*mount.volume));
    }
    disks.put(key, id, files);
    return files;
}

ArchiveMount mount_archive(const std::string& path, std::string_view given, bool whole) {
    ArchiveMount out;
    Identity id;
    ArchiveIndex failure;
    const std::shared_ptr<const OpenArchive> archive = open_indexed(path, given, true, {}, id, &failure);
    if (archive == nullptr) {
        out.error = std::move(failure.error);
        out.recognised = failure.recognised;
        out.library_missing = failure.library_missing;
        out.damage = std::move(failure.damage);
        out.compression = std::move(failure.compression);
        return out;
    }
    out.recognised = true;
    // The programs dos starts read this index rather than make their own.
    share_archive_index(id, archive->index);
    out.notes = archive->index.notes;
    const ArchiveLayout layout = whole ? ArchiveLayout{{""}, {}} : layout_of(archive->index);
    for (const std::string& member : layout.disks) {
        if (!member.empty() && !member.ends_with('/')) {
            const FatMount mount = mount_image_member(*archive, member, std::string(given));
            if (!mount.ok()) {
                out.disks.clear();
                out.notes.clear();
                out.error = mount.error;
                // Its bytes could not be read: damage, as a member that does
                // not decode.
                if (mount.status == FatStatus::io_error)
                    out.damage = "member " + visible_text(member) + " cannot be read";
                return out;
            }
        }
        out.disks.push_back(archive_disk_name(path, member));
    }
    out.left_out = layout.left_out;
    return out;
}

}  // namespace zarn::host
