#include "platform/dos/disk_archive.h"

#include <locale.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <unordered_map>

#include "base/result.h"
#include "base/visible_text.h"
#include "platform/dos/archive_library.h"
#include "platform/dos/ascii_case.h"
#include "platform/dos/disk_set.h"

namespace zarn::host {

namespace {

// libarchive's code for data of no format it knows (its
// ARCHIVE_ERRNO_FILE_FORMAT, not in its public header): EFTYPE where the
// system has one, else EILSEQ.
#ifdef EFTYPE
constexpr int UNKNOWN_FORMAT = EFTYPE;
#else
constexpr int UNKNOWN_FORMAT = EILSEQ;
#endif

// The archive's bytes for libarchive: pread from the descriptor at a
// position of its own, in blocks of a fixed buffer.
struct Source {
    const ArchiveLibrary* lib = nullptr;
    // Borrowed: nothing here closes it, so the caller must keep it open for as long as the Reader
    // lives.
    int fd = -1;
    // Stays 0 when fstat fails or reports no size, and read_block then signals the end at once.
    uint64_t size = 0;
    uint64_t position = 0;
    std::array<uint8_t, 16 * 1024> buffer{};
};

la_ssize_t read_block(archive* a, void* data, const void** out) {
    Source& source = *static_cast<Source*>(data);
    *out = source.buffer.data();
    if (source.position >= source.size) return 0;
    const size_t want = static_cast<size_t>(std::min<uint64_t>(source.buffer.size(), source.size - source.position));
    while (true) {
        const ssize_t got = pread(source.fd, source.buffer.data(), want, static_cast<off_t>(source.position));
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            source.lib->set_error(a, errno, "the archive cannot be read");
            return -1;
        }
        source.position += static_cast<uint64_t>(got);
        return got;
    }
}

// SEEK_SET leaves the base at 0. With a size of 1000, an offset of -22 from SEEK_END moves to 978.
// Formats with their directory at the end, such as zip and 7-Zip, depend on this.
la_int64_t seek_to(archive*, void* data, la_int64_t offset, int whence) {
    Source& source = *static_cast<Source*>(data);
    int64_t base = 0;
    if (whence == SEEK_CUR) base = static_cast<int64_t>(source.position);
    if (whence == SEEK_END) base = static_cast<int64_t>(source.size);
    const int64_t target = base + offset;
    if (target < 0) return ARCHIVE_FATAL;
    source.position = static_cast<uint64_t>(target);
    return target;
}

la_int64_t skip_over(archive*, void* data, la_int64_t request) {
    Source& source = *static_cast<Source*>(data);
    if (request <= 0 || source.position >= source.size) return 0;
    // Clamped to the bytes left: a request for 500 with 300 remaining skips 300 and says so. The
    // result must match the real move, or libarchive loses track of its offset.
    const uint64_t skipped = std::min<uint64_t>(static_cast<uint64_t>(request), source.size - source.position);
    source.position += skipped;
    return static_cast<la_int64_t>(skipped);
}

// A libarchive reader over one Source, freed at the end. Only decoders built
// into the library are asked for: none of these filters runs an outside
// program on the system that has zlib, bzip2, liblzma, libzstd and liblz4.
// What a Reader reads: an archive of any format it knows, or a gzip stream
// as the bytes it holds (to check them against its trailer).
enum class ReadAs : uint8_t { archive, gzip_stream };

class Reader {
public:
    Reader(const ArchiveLibrary& lib, int fd, ReadAs as = ReadAs::archive) : lib_(lib), archive_(lib.read_new()) {
        struct stat st {};
        source_.lib = &lib;
        source_.fd = fd;
        if (fstat(fd, &st) == 0 && st.st_size > 0) source_.size = static_cast<uint64_t>(st.st_size);
        if (archive_ == nullptr) return;
        if (as == ReadAs::gzip_stream) {
            lib_.read_support_filter_gzip(archive_);
            lib_.read_support_format_raw(archive_);
            open();
            return;
        }
        lib_.read_support_filter_gzip(archive_);
        lib_.read_support_filter_bzip2(archive_);
        lib_.read_support_filter_xz(archive_);
        lib_.read_support_filter_lzma(archive_);
        lib_.read_support_filter_lzip(archive_);
        lib_.read_support_filter_zstd(archive_);
        lib_.read_support_filter_lz4(archive_);
        lib_.read_support_filter_compress(archive_);
        lib_.read_support_format_zip_seekable(archive_);
        lib_.read_support_format_7zip(archive_);
        lib_.read_support_format_tar(archive_);
        lib_.read_support_format_cpio(archive_);
        lib_.read_support_format_lha(archive_);
        lib_.read_support_format_cab(archive_);
        lib_.read_support_format_rar(archive_);
        lib_.read_support_format_rar5(archive_);
        lib_.read_support_format_iso9660(archive_);
        lib_.read_support_format_xar(archive_);
        open();
    }
    ~Reader() {
        if (archive_ != nullptr) lib_.read_free(archive_);
    }
    Reader(const Reader&) = delete;
    Reader& operator=(const Reader&) = delete;

    bool opened() const { return opened_; }
    archive* get() const { return archive_; }

private:
    void open() {
        lib_.read_set_read_callback(archive_, read_block);
        lib_.read_set_seek_callback(archive_, seek_to);
        lib_.read_set_skip_callback(archive_, skip_over);
        lib_.read_set_callback_data(archive_, &source_);
        opened_ = lib_.read_open1(archive_) == ARCHIVE_OK;
    }

public:
    const ArchiveLibrary& lib() const { return lib_; }
    // The library's reason for the last failure, less the figures it puts
    // in parentheses at the end ("Truncated input file (needed 540672
    // bytes, only 0 available)" is "Truncated input file").
    std::string error() const {
        const char* text = archive_ != nullptr ? lib_.error_string(archive_) : nullptr;
        if (text == nullptr || *text == '\0') return "it cannot be read";
        std::string_view reason = text;
        if (const size_t detail = reason.rfind(" ("); detail != std::string_view::npos && reason.ends_with(')'))
            reason = reason.substr(0, detail);
        return std::string(reason);
    }
    // After an open that failed: the compression the library undid when it
    // then found no format it knows inside ("gzip"), else "".
    std::string compression() const {
        if (archive_ == nullptr || opened_ || lib_.errno_of(archive_) != UNKNOWN_FORMAT ||
            lib_.filter_count(archive_) < 2)
            return {};
        const char* name = lib_.filter_name(archive_, 0);
        return name != nullptr ? std::string(name) : std::string();
    }

private:
    const ArchiveLibrary& lib_;
    Source source_;
    archive* archive_;
    bool opened_ = false;
};

// A member's name made plain: "/" and "\" both separate names (DOS tools
// write either), empty names and "." are dropped. A failure, saying why, for
// a name that is absolute or climbs out with "..".
Result<std::string> plain_member_path(std::string_view raw) {
    if (!raw.empty() && (raw[0] == '/' || raw[0] == '\\')) return Failure{"has an absolute name"};
    std::string out;
    size_t start = 0;
    // The bound includes raw.size(), where substr gives an empty name that is dropped, so a
    // trailing separator needs no special case. "a\./b/" yields "a", ".", "b" and "", and comes
    // out as "a/b".
    while (start <= raw.size()) {
        size_t end = raw.find_first_of("/\\", start);
        if (end == std::string_view::npos) end = raw.size();
        const std::string_view name = raw.substr(start, end - start);
        // Refused wherever it stands, even where the path would stay inside, as in "a/../b".
        if (name == "..") return Failure{"leads out of the archive with .."};
        if (!name.empty() && name != ".") {
            if (!out.empty()) out += '/';
            out += name;
        }
        start = end + 1;
    }
    return out;
}

std::string member_line(std::string_view name, std::string_view raw, std::string_view what) {
    return std::string(name) + ": member " + visible_text(raw) + " " + std::string(what);
}

// The names of the members at `positions` (ascending) as UTF-8, read by a
// pass of their own in a UTF-8 locale of this thread's, where every name
// that an archive stores as Unicode converts; "" for each that cannot be
// had so (or without that locale). The process's locale is left alone.
std::vector<std::string> names_in_utf8(const ArchiveLibrary& lib, int fd, const std::vector<size_t>& positions) {
    std::vector<std::string> names(positions.size());
    const locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t{});
    if (utf8 == locale_t{}) return names;
    const locale_t before = uselocale(utf8);
    {
        // The library takes the locale's character set when it first
        // converts a name, so the reader is made and used in it.
        Reader reader(lib, fd);
        size_t next = 0;
        for (size_t position = 0; reader.opened() && next < positions.size(); ++position) {
            archive_entry* entry = nullptr;
            const int status = lib.read_next_header(reader.get(), &entry);
            if (status != ARCHIVE_OK && status != ARCHIVE_WARN) break;
            if (position != positions[next]) continue;
            const char* name = lib.entry_pathname_utf8(entry);
            if (name != nullptr) names[next] = name;
            ++next;
        }
    }
    uselocale(before);
    freelocale(utf8);
    return names;
}

// The most members left out for their names that the notes name one by one.
constexpr size_t NAMED_NOTES = 8;

// The notes on the members at `positions` left out because the library
// cannot give their names in this locale, named by `names` (UTF-8 bytes;
// "" where none could be had).
std::vector<std::string> left_out_notes(std::string_view name, const std::vector<size_t>& positions,
                                        const std::vector<std::string>& names) {
    std::vector<std::string> notes;
    for (size_t i = 0; i < positions.size() && i < NAMED_NOTES; ++i) {
        const std::string member =
            names[i].empty() ? "number " + std::to_string(positions[i] + 1) : visible_text(names[i]);
        notes.push_back(std::string(name) + ": member " + member + " left out: its name cannot be read in this locale");
    }
    if (positions.size() > NAMED_NOTES)
        notes.push_back(std::string(name) + ": " + std::to_string(positions.size() - NAMED_NOTES) +
                        " more members left out: their names cannot be read in this locale");
    return notes;
}

// The member the reader's current header describes; a failure, with the
// line that refuses the archive, when it is no member this system takes.
Result<ArchiveMember> take_member(const ArchiveLibrary& lib, archive_entry* entry, std::string_view name,
                                  size_t position) {
    const char* raw_name = lib.entry_pathname(entry);
    if (raw_name == nullptr) return Failure{std::string(name) + ": a member's name cannot be read"};
    const std::string_view raw = raw_name;
    Result<std::string> path = plain_member_path(raw);
    if (!path.ok()) return Failure{member_line(name, raw, path.error)};
    if (lib.entry_hardlink(entry) != nullptr) return Failure{member_line(name, raw, "is a hard link")};
    const auto type = lib.entry_filetype(entry);
    if (type == AE_IFLNK) return Failure{member_line(name, raw, "is a symbolic link")};
    if (type != AE_IFREG && type != AE_IFDIR)
        return Failure{member_line(name, raw, "is neither a file nor a directory")};
    if (lib.entry_is_encrypted(entry)) return Failure{member_line(name, raw, "is encrypted")};
    ArchiveMember member;
    member.path = std::move(path.value);
    member.directory = type == AE_IFDIR;
    // A file whose name is nothing but separators and "." has no place on
    // a disk (a folder of that name is the archive's own top).
    if (member.path.empty() && !member.directory) return Failure{member_line(name, raw, "has no name")};
    member.size_known = !member.directory && lib.entry_size_is_set(entry) && lib.entry_size(entry) >= 0;
    member.size = member.size_known ? static_cast<uint64_t>(lib.entry_size(entry)) : 0;
    if (member.size > MEMBER_LIMIT)
        return Failure{member_line(name, raw,
                                   "holds " + std::to_string(member.size) + " bytes, more than the " +
                                       std::to_string(MEMBER_LIMIT >> 20) + " MiB a member may hold")};
    member.mode = (lib.entry_perm(entry) & 0200) != 0 ? 0644 : 0444;
    member.position = position;
    return member;
}

// The short name of the format the reader found, and of the compression
// around it ("tar.gz").
std::string format_name(const ArchiveLibrary& lib, archive* a) {
    std::string name;
    switch (lib.format(a) & ARCHIVE_FORMAT_BASE_MASK) {
        case ARCHIVE_FORMAT_ZIP: name = "zip"; break;
        case ARCHIVE_FORMAT_7ZIP: name = "7z"; break;
        case ARCHIVE_FORMAT_TAR: name = "tar"; break;
        case ARCHIVE_FORMAT_CPIO: name = "cpio"; break;
        case ARCHIVE_FORMAT_LHA: name = "lzh"; break;
        case ARCHIVE_FORMAT_CAB: name = "cab"; break;
        case ARCHIVE_FORMAT_RAR: name = "rar"; break;
        case ARCHIVE_FORMAT_RAR_V5: name = "rar"; break;
        case ARCHIVE_FORMAT_ISO9660: name = "iso9660"; break;
        case ARCHIVE_FORMAT_XAR: name = "xar"; break;
        default: name = lib.format_name(a) != nullptr ? lib.format_name(a) : "an"; break;
    }
    switch (lib.filter_code(a, 0)) {
        case ARCHIVE_FILTER_GZIP: return name + ".gz";
        case ARCHIVE_FILTER_BZIP2: return name + ".bz2";
        case ARCHIVE_FILTER_XZ: return name + ".xz";
        case ARCHIVE_FILTER_LZMA: return name + ".lzma";
        case ARCHIVE_FILTER_LZIP: return name + ".lz";
        case ARCHIVE_FILTER_ZSTD: return name + ".zst";
        case ARCHIVE_FILTER_LZ4: return name + ".lz4";
        case ARCHIVE_FILTER_COMPRESS: return name + ".Z";
        default: return name;
    }
}

// The CRC-32 of gzip (and zip): the reflected polynomial 0xEDB88320.
constexpr std::array<uint32_t, 256> CRC_TABLE = [] {
    std::array<uint32_t, 256> table{};
    for (uint32_t n = 0; n < 256; ++n) {
        uint32_t c = n;
        for (int k = 0; k < 8; ++k) c = (c & 1) != 0 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        table[n] = c;
    }
    return table;
}();

// Why the gzip stream on `fd` does not hold what its trailer says (its
// bytes' CRC-32 and their count, the file's last eight bytes, of a stream
// of one member as gzip and tar write it); "" when it does.
std::string gzip_damage(const ArchiveLibrary& lib, int fd) {
    struct stat st {};
    std::array<uint8_t, 8> trailer{};
    if (fstat(fd, &st) != 0 || st.st_size < 18 ||
        pread(fd, trailer.data(), trailer.size(), st.st_size - 8) != static_cast<ssize_t>(trailer.size()))
        return "its gzip trailer cannot be read: cut short?";
    const auto le32 = [&](size_t at) {
        return uint32_t{trailer[at]} | uint32_t{trailer[at + 1]} << 8 | uint32_t{trailer[at + 2]} << 16 |
               uint32_t{trailer[at + 3]} << 24;
    };
    Reader reader(lib, fd, ReadAs::gzip_stream);
    archive_entry* entry = nullptr;
    if (!reader.opened() || lib.read_next_header(reader.get(), &entry) != ARCHIVE_OK) return reader.error();
    uint32_t crc = 0xFFFFFFFFu;
    uint32_t count = 0;
    std::array<uint8_t, 64 * 1024> buffer;
    for (la_ssize_t got; (got = lib.read_data(reader.get(), buffer.data(), buffer.size())) != 0;) {
        if (got < 0) return reader.error();
        for (la_ssize_t i = 0; i < got; ++i)
            crc = CRC_TABLE[(crc ^ buffer[static_cast<size_t>(i)]) & 0xFF] ^ (crc >> 8);
        count += static_cast<uint32_t>(got);
    }
    crc ^= 0xFFFFFFFFu;
    if (crc != le32(0) || count != le32(4)) return "its bytes do not match the gzip check sum";
    return {};
}

}  // namespace

namespace {
size_t passes = 0;
}  // namespace

size_t index_passes() { return passes; }

ArchiveIndex index_archive(int fd, std::string_view name, bool probe) {
    ++passes;
    ArchiveIndex index;
    const Result<const ArchiveLibrary*> loaded = archive_library();
    if (!loaded.ok()) {
        index.library_missing = true;
        index.error = std::string(name) + ": " + loaded.error;
        return index;
    }
    const ArchiveLibrary& lib = *loaded.value;
    Reader reader(lib, fd);
    if (!reader.opened()) {
        index.damage = reader.error();
        index.compression = reader.compression();
        index.error = std::string(name) + ": not an archive that can be read (" + index.damage + ")";
        return index;
    }
    index.recognised = true;
    uint64_t declared = 0;  // the bytes of the members so far
    // The members left out for their names, and those names as UTF-8 when
    // the library gives them so.
    std::vector<size_t> unnamed;
    std::vector<std::string> unnamed_utf8;
    for (size_t position = 0;; ++position) {
        archive_entry* entry = nullptr;
        const int status = lib.read_next_header(reader.get(), &entry);
        if (status == ARCHIVE_EOF) break;
        if (status != ARCHIVE_OK && status != ARCHIVE_WARN) {
            index.damage = reader.error();
            index.error = std::string(name) + ": " + index.damage;
            break;
        }
        if (index.members.size() == MEMBER_COUNT_LIMIT) {
            index.error = std::string(name) + ": holds more than " + std::to_string(MEMBER_COUNT_LIMIT) + " members";
            break;
        }
        // No name in this locale: no 8.3 name either, so DOS would not see
        // it; it is left out rather than the whole archive refused.
        if (lib.entry_pathname(entry) == nullptr) {
            if (probe) {
                const char* utf8 = lib.entry_pathname_utf8(entry);
                unnamed.push_back(position);
                unnamed_utf8.emplace_back(utf8 != nullptr ? utf8 : "");
            }
            continue;
        }
        Result<ArchiveMember> taken = take_member(lib, entry, name, position);
        if (!taken.ok()) {
            index.error = std::move(taken.error);
            break;
        }
        ArchiveMember& member = taken.value;
        declared += member.size;
        if (declared > ARCHIVE_SIZE_LIMIT) {
            index.error = std::string(name) + ": its members hold more than " +
                          std::to_string(ARCHIVE_SIZE_LIMIT >> 30) + " GiB in all";
            break;
        }
        if (probe && !member.directory && (!member.size_known || member.size > 0)) {
            const void* block = nullptr;
            size_t length = 0;
            la_int64_t offset = 0;
            const int read = lib.read_data_block(reader.get(), &block, &length, &offset);
            if (read != ARCHIVE_OK && read != ARCHIVE_EOF) {
                const std::string_view raw = lib.entry_pathname(entry);
                index.damage = "member " + visible_text(raw) + ": " + reader.error();
                index.error = member_line(name, raw, "cannot be read: " + reader.error());
                break;
            }
        }
        if (!member.path.empty()) index.members.push_back(std::move(member));
    }
    index.format = format_name(lib, reader.get());
    // The library does not hold a gzip stream's bytes to its trailer's check
    // (damage in a stored block reads as data): checked here, when mounted.
    if (index.ok() && probe && lib.filter_code(reader.get(), 0) == ARCHIVE_FILTER_GZIP) {
        if (const std::string damage = gzip_damage(lib, fd); !damage.empty()) {
            index.damage = damage;
            index.error = std::string(name) + ": " + damage;
        }
    }
    if (!index.ok()) {
        index.members.clear();
        return index;
    }
    if (!unnamed.empty()) {
        if (std::find(unnamed_utf8.begin(), unnamed_utf8.end(), "") != unnamed_utf8.end()) {
            const std::vector<std::string> read_again = names_in_utf8(lib, fd, unnamed);
            for (size_t i = 0; i < unnamed.size(); ++i)
                if (unnamed_utf8[i].empty()) unnamed_utf8[i] = read_again[i];
        }
        index.notes = left_out_notes(name, unnamed, unnamed_utf8);
    }
    return index;
}

struct MemberStream::State {
    State(const ArchiveLibrary& lib, int fd) : reader(lib, fd) {}
    Reader reader;
    ArchiveMember member;
    uint64_t done = 0;
    bool ended = false;
};

MemberStream::MemberStream(std::unique_ptr<State> state) : state_(std::move(state)) {}
// Defined here because unique_ptr needs the complete State to destroy it, and the header only
// declares that type.
MemberStream::~MemberStream() = default;

std::unique_ptr<MemberStream> MemberStream::open(int fd, const ArchiveMember& member) {
    const Result<const ArchiveLibrary*> loaded = archive_library();
    if (!loaded.ok()) return nullptr;
    const ArchiveLibrary& lib = *loaded.value;
    auto state = std::make_unique<State>(lib, fd);
    if (!state->reader.opened()) return nullptr;
    for (size_t position = 0; position <= member.position; ++position) {
        archive_entry* entry = nullptr;
        const int status = lib.read_next_header(state->reader.get(), &entry);
        if (status != ARCHIVE_OK && status != ARCHIVE_WARN) return nullptr;
        if (position < member.position) {
            // A 7-Zip reader that skips two members of a solid block loses
            // its place in it (libarchive 3.6), so the members before are
            // decoded and dropped, as a skip there decodes them anyway.
            if (lib.format(state->reader.get()) == ARCHIVE_FORMAT_7ZIP) {
                std::array<uint8_t, 16 * 1024> drop;
                la_ssize_t got = 0;
                while ((got = lib.read_data(state->reader.get(), drop.data(), drop.size())) > 0) {}
                if (got < 0) return nullptr;
            }
            continue;
        }
        // The archive changed since it was indexed: not this member any more.
        const Result<ArchiveMember> now = take_member(lib, entry, "", position);
        if (!now.ok() || now.value.path != member.path || now.value.directory != member.directory) return nullptr;
    }
    state->member = member;
    return std::unique_ptr<MemberStream>(new MemberStream(std::move(state)));
}

long MemberStream::read(std::span<uint8_t> out) {
    State& s = *state_;
    if (s.ended || out.empty()) return 0;
    const la_ssize_t got = s.reader.lib().read_data(s.reader.get(), out.data(), out.size());
    const uint64_t most = s.member.size_known ? s.member.size : MEMBER_LIMIT;
    if (got < 0 || static_cast<uint64_t>(got) > most - s.done ||
        (got == 0 && s.member.size_known && s.done != s.member.size))
        return -1;
    if (got == 0) s.ended = true;
    s.done += static_cast<uint64_t>(got);
    return static_cast<long>(got);
}

// On false, `out` may hold the bytes read before the failure, so callers must go by the result and
// not by its length.
bool read_member(int fd, const ArchiveMember& member, std::vector<uint8_t>& out) {
    out.clear();
    const std::unique_ptr<MemberStream> stream = MemberStream::open(fd, member);
    if (stream == nullptr) return false;
    // A hint that saves regrowing the vector; a member of unknown size grows as its blocks arrive.
    if (member.size_known) out.reserve(static_cast<size_t>(member.size));
    std::array<uint8_t, 64 * 1024> buffer;
    while (true) {
        const long got = stream->read(buffer);
        if (got < 0) return false;
        if (got == 0) return true;
        out.insert(out.end(), buffer.begin(), buffer.begin() + got);
    }
}

ArchiveLayout layout_of(const ArchiveIndex& index) {
    // What lies at the top below `prefix`: files, and folders (named by a
    // directory member or by members inside them), each name once; looked at
    // again inside the one folder around everything.
    ArchiveLayout layout;
    std::string prefix;
    for (int depth = 0;; ++depth) {
        std::vector<SetEntry> top;
        std::unordered_map<std::string_view, size_t> seen;
        for (const ArchiveMember& m : index.members) {
            if (!m.path.starts_with(prefix) || m.path.size() == prefix.size()) continue;
            const std::string_view rest = std::string_view(m.path).substr(prefix.size());
            const size_t slash = rest.find('/');
            const bool folder = m.directory || slash != std::string_view::npos;
            const std::string_view name = rest.substr(0, slash);
            const auto [at, added] = seen.try_emplace(name, top.size());
            if (added) top.push_back({std::string(name), folder});
            else if (folder) top[at->second].folder = true;
        }
        const SetShape shape = shape_of(top, false);
        // What one disk holds is its own, left out of no disk.
        if (shape.kind == SetKind::one_disk || (shape.kind == SetKind::wrapper && depth == MAX_WRAPPERS)) {
            layout.disks.push_back(prefix);
            return layout;
        }
        for (const LeftOut& out : shape.left_out) layout.left_out.push_back({prefix + out.name, out.why});
        if (shape.kind == SetKind::wrapper) {
            prefix += shape.disks[0].name + "/";
            continue;
        }
        for (const SetEntry& disk : shape.disks) layout.disks.push_back(prefix + disk.name + (disk.folder ? "/" : ""));
        return layout;
    }
}

ArchiveDisk split_archive_disk(std::string_view disk) {
    ArchiveDisk out;
    // The first mark splits the name: "/d/set.zip//disk1.img" gives "/d/set.zip" and "disk1.img",
    // and "/d/set.zip//" gives an empty member. Without a mark both strings stay empty and
    // in_archive is false, so the caller uses the name it passed in.
    const size_t mark = disk.find(ARCHIVE_MEMBER_MARK);
    if (mark == std::string_view::npos) return out;
    out.in_archive = true;
    out.archive = std::string(disk.substr(0, mark));
    out.member = std::string(disk.substr(mark + ARCHIVE_MEMBER_MARK.size()));
    return out;
}

// The reverse of split_archive_disk, provided that `archive` holds no mark of its own.
std::string archive_disk_name(std::string_view archive, std::string_view member) {
    return std::string(archive) + std::string(ARCHIVE_MEMBER_MARK) + std::string(member);
}

}  // namespace zarn::host
