// lzari_pack INPUT ARCHIVE: packs one file into one archive, streaming: the
// input is read and the archive written a block at a time.
#include <fcntl.h>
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
constexpr char USAGE[] = "usage: lzari_pack INPUT ARCHIVE\n";
constexpr char HELP[] =
    "Packs INPUT into ARCHIVE (4-byte length, then the LZARI coded stream).\n"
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

// Packs the open input into the archive's file, started and empty. An input
// that says its size first (a file) gets its length field at once; any other
// (a pipe) gets it written over the front of the archive at the end. 0 when
// the archive is complete, else the exit status, with the message printed.
int pack(int input, const char* input_name, zarn::host::WholeFile& archive, const char* archive_name) {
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
    WholeFileSink sink(archive);
    const auto field = zarn::length_field(sized ? static_cast<uint32_t>(st.st_size) : 0);
    if (!sink.write(field)) return cannot_write(sink.error());
    zarn::FileSource source(input);
    const zarn::PackResult result = zarn::pack_stream(source, sink);
    if (result.status == zarn::PackStatus::read_failed) {
        std::fprintf(stderr, "lzari_pack: cannot read %s: %s\n", input_name, std::strerror(errno));
        return 1;
    }
    if (result.status == zarn::PackStatus::write_failed) return cannot_write(sink.error());
    if (result.length > MAX_LENGTH) {
        std::fprintf(stderr, "lzari_pack: %s is too large (4 GiB at most)\n", input_name);
        return 1;
    }
    if (sized && result.length != static_cast<uint64_t>(st.st_size)) {
        std::fprintf(stderr, "lzari_pack: %s changed size while it was read\n", input_name);
        return 1;
    }
    if (!sized) {
        const auto length = zarn::length_field(static_cast<uint32_t>(result.length));
        if (const int error = archive.write_at(0, length); error != 0) return cannot_write(error);
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (!zarn::open_standard_streams()) return 1;
    if (const std::optional<int> ended = zarn::read_help_and_version(argc, argv, NAME, USAGE, HELP)) return *ended;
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
    // archive under its name, and an earlier ARCHIVE as it was.
    zarn::host::WholeFile archive(zarn::host::host_place(archive_name), ".lzari_pack-");
    if (const int error = archive.start(); error != 0) {
        std::fprintf(stderr, "lzari_pack: cannot write %s: %s\n", archive_name, std::strerror(error));
        close(input);
        return 1;
    }
    const int status = pack(input, input_name, archive, archive_name);
    close(input);
    if (status != 0) {
        archive.abandon();
        return status;
    }
    if (const int error = archive.finish(); error != 0) {
        std::fprintf(stderr, "lzari_pack: cannot write %s: %s\n", archive_name, std::strerror(error));
        return 1;
    }
    return 0;
}
