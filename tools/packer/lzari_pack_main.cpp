// lzari_pack INPUT ARCHIVE: packs one file into one archive.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <vector>

#include "base/command_line.h"
#include "base/standard_streams.h"
#include "platform/files/posix_files.h"
#include "platform/files/whole_file.h"
#include "tools/packer/lzari_packer.h"

namespace {

constexpr char NAME[] = "lzari_pack";
constexpr char USAGE[] = "usage: lzari_pack INPUT ARCHIVE\n";
constexpr char HELP[] =
    "Packs INPUT into ARCHIVE (4-byte length, then the LZARI coded stream).\n"
    "  -h, --help  show this help\n"
    "  --version   show the version\n";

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

    const std::optional<std::vector<uint8_t>> input = zarn::host::read_whole_file(input_name);
    if (!input) {
        std::fprintf(stderr, "lzari_pack: cannot read %s: %s\n", input_name, std::strerror(errno));
        return 1;
    }
    const std::vector<uint8_t>& data = *input;
    if (data.size() > 0xFFFFFFFFu) {
        std::fprintf(stderr, "lzari_pack: %s is too large (4 GiB at most)\n", input_name);
        return 1;
    }

    // Written whole: a failed or interrupted run leaves no part of an
    // archive under its name, and an earlier ARCHIVE as it was.
    const std::vector<uint8_t> archive = zarn::pack_archive(data);
    if (const int error = zarn::host::write_whole_file(archive_name, archive, ".lzari_pack-"); error != 0) {
        std::fprintf(stderr, "lzari_pack: cannot write %s: %s\n", archive_name, std::strerror(error));
        return 1;
    }
    return 0;
}
