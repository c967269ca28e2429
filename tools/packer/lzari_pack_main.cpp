// lzari_pack [--best] INPUT ARCHIVE: packs one file into one archive,
// streaming: the input is read and the archive written a block at a time.
// With --best the price-based parse's archive and the fast one's are written
// side by side, each whole under a temporary name, and the smaller is kept.
#include <fcntl.h>
#include <getopt.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>

#include "base/command_line.h"
#include "base/standard_streams.h"
#include "platform/files/posix_files.h"
#include "platform/files/whole_file.h"
#include "tools/packer/byte_stream.h"
#include "tools/packer/lzari_packer.h"

namespace {

constexpr char NAME[] = "lzari_pack";
constexpr char USAGE[] = "usage: lzari_pack [--best] INPUT ARCHIVE\n";
constexpr char HELP[] =
    "Packs INPUT into ARCHIVE (4-byte length, then the LZARI coded stream).\n"
    "  --best      the smallest archive this packer makes: the symbols that cost\n"
    "              least by the coder's own model (slower; never larger)\n"
    "  -h, --help  show this help\n"
    "  --version   show the version\n";

constexpr uint64_t MAX_LENGTH = 0xFFFFFFFFu;

// The archive's bytes, into the file being written whole.
class WholeFileSink : public zarn::ByteSink {
public:
    explicit WholeFileSink(zarn::host::WholeFile& file) : file_(file) {}
    bool write(std::span<const uint8_t> bytes) override {
        error_ = file_.write(bytes);
        return error_ == 0;
    }
    int error() const { return error_; }

private:
    zarn::host::WholeFile& file_;
    int error_ = 0;
};

// Packs the open input into the archives' files, started and empty: `fast`
// gets the fast parse's archive, `best` (when given) the best parse's. An
// input that says its size first (a file) gets its length field at once; any
// other (a pipe) gets it written over the front of the archive at the end.
// 0 when the archives are complete, with `keep` naming the one to keep; else
// the exit status, with the message printed.
int pack(int input, const char* input_name, zarn::host::WholeFile& fast, zarn::host::WholeFile* best,
         const char* archive_name, zarn::PackMode& keep) {
    struct stat st {};
    const bool sized = fstat(input, &st) == 0 && S_ISREG(st.st_mode);
    if (sized && static_cast<uint64_t>(st.st_size) > MAX_LENGTH) {
        std::fprintf(stderr, "lzari_pack: %s is too large (4 GiB at most)\n", input_name);
        return 1;
    }
    const auto cannot_write = [archive_name](int error) {
        std::fprintf(stderr, "lzari_pack: cannot write %s: %s\n", archive_name, std::strerror(error));
        return 1;
    };
    WholeFileSink fast_sink(fast);
    std::optional<WholeFileSink> best_sink;
    if (best != nullptr) best_sink.emplace(*best);
    const auto field = zarn::length_field(sized ? static_cast<uint32_t>(st.st_size) : 0);
    if (!fast_sink.write(field)) return cannot_write(fast_sink.error());
    if (best_sink && !best_sink->write(field)) return cannot_write(best_sink->error());
    zarn::FileSource source(input);
    const zarn::PackResult result =
        best_sink ? zarn::pack_stream_best(source, *best_sink, fast_sink) : zarn::pack_stream(source, fast_sink);
    if (result.status == zarn::PackStatus::read_failed) {
        std::fprintf(stderr, "lzari_pack: cannot read %s: %s\n", input_name, std::strerror(errno));
        return 1;
    }
    if (result.status == zarn::PackStatus::write_failed) {
        return cannot_write(fast_sink.error() != 0 ? fast_sink.error() : best_sink ? best_sink->error() : EIO);
    }
    if (result.length > MAX_LENGTH) {
        std::fprintf(stderr, "lzari_pack: %s is too large (4 GiB at most)\n", input_name);
        return 1;
    }
    if (sized && result.length != static_cast<uint64_t>(st.st_size)) {
        std::fprintf(stderr, "lzari_pack: %s changed size while it was read\n", input_name);
        return 1;
    }
    keep = result.keep;
    zarn::host::WholeFile& kept = keep == zarn::PackMode::best ? *best : fast;
    if (!sized) {
        const auto length = zarn::length_field(static_cast<uint32_t>(result.length));
        if (const int error = kept.write_at(0, length); error != 0) return cannot_write(error);
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (!zarn::open_standard_streams()) return 1;
    bool best = false;
    enum Option { ASK_HELP = 'h', BEST = 256, ASK_VERSION };
    static constexpr option LONG_OPTIONS[] = {
        {"help", no_argument, nullptr, ASK_HELP},
        {"version", no_argument, nullptr, ASK_VERSION},
        {"best", no_argument, nullptr, BEST},
        {nullptr, 0, nullptr, 0},
    };
    zarn::name_option_messages(argv, NAME);
    for (int option; (option = getopt_long(argc, argv, "h", LONG_OPTIONS, nullptr)) != -1;) {
        switch (option) {
            case ASK_HELP: std::printf("%s%s", USAGE, HELP); return 0;
            case ASK_VERSION: return zarn::print_version(NAME);
            case BEST: best = true; break;
            default: return zarn::suggest_help(NAME);  // getopt_long has said what was wrong
        }
    }
    if (argc - optind != 2) {
        std::fputs(USAGE, stderr);
        return zarn::suggest_help(NAME);
    }
    const char* input_name = argv[optind];
    const char* archive_name = argv[optind + 1];
    // Writing the archive would empty the input before it is safe anywhere,
    // and a failed write would then remove it.
    if (zarn::host::same_file(input_name, archive_name)) {
        std::fprintf(stderr, "lzari_pack: %s is %s itself: give the archive another name\n", archive_name, input_name);
        return 1;
    }

    const int input = open(input_name, O_RDONLY | O_CLOEXEC);
    if (input < 0) {
        std::fprintf(stderr, "lzari_pack: cannot read %s: %s\n", input_name, std::strerror(errno));
        return 1;
    }
    // Written whole: a failed or interrupted run leaves no part of an
    // archive under its name, and an earlier ARCHIVE as it was. With --best
    // both candidates are written so, and only the smaller is put in place.
    zarn::host::WholeFile fast(zarn::host::host_place(archive_name), ".lzari_pack-");
    std::optional<zarn::host::WholeFile> best_archive;
    if (best) best_archive.emplace(zarn::host::host_place(archive_name), ".lzari_pack-");
    int error = fast.start();
    if (error == 0 && best_archive) error = best_archive->start();
    if (error != 0) {
        std::fprintf(stderr, "lzari_pack: cannot write %s: %s\n", archive_name, std::strerror(error));
        close(input);
        return 1;
    }
    zarn::PackMode keep = zarn::PackMode::fast;
    const int status = pack(input, input_name, fast, best_archive ? &*best_archive : nullptr, archive_name, keep);
    close(input);
    if (status != 0) {
        fast.abandon();
        if (best_archive) best_archive->abandon();
        return status;
    }
    zarn::host::WholeFile& kept = keep == zarn::PackMode::best ? *best_archive : fast;
    if (best_archive) (keep == zarn::PackMode::best ? fast : *best_archive).abandon();
    if (const int finished = kept.finish(); finished != 0) {
        std::fprintf(stderr, "lzari_pack: cannot write %s: %s\n", archive_name, std::strerror(finished));
        return 1;
    }
    return 0;
}
