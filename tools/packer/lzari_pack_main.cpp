// lzari_pack INPUT ARCHIVE: packs one file into one archive.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <vector>

#include "base/standard_streams.h"
#include "platform/files/posix_files.h"
#include "tools/packer/lzari_packer.h"

namespace {

int usage(std::FILE* to) {
    std::fputs("usage: lzari_pack INPUT ARCHIVE\n"
               "Packs INPUT into ARCHIVE (4-byte length, then the LZARI coded stream).\n", to);
    return to == stdout ? 0 : 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (!zarn::open_standard_streams()) return 1;
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        return usage(stdout);
    }
    if (argc != 3) return usage(stderr);

    const std::optional<std::vector<uint8_t>> input = zarn::read_whole_file(argv[1]);
    if (!input) {
        std::fprintf(stderr, "lzari_pack: cannot read %s: %s\n", argv[1], std::strerror(errno));
        return 1;
    }
    const std::vector<uint8_t>& data = *input;
    if (data.size() > 0xFFFFFFFFu) {
        std::fprintf(stderr, "lzari_pack: %s is too large (4 GiB at most)\n", argv[1]);
        return 1;
    }

    const std::vector<uint8_t> archive = zarn::pack_archive(data);
    std::FILE* out = std::fopen(argv[2], "wb");
    if (out == nullptr) {
        std::fprintf(stderr, "lzari_pack: cannot create %s: %s\n", argv[2], std::strerror(errno));
        return 1;
    }
    const bool written = std::fwrite(archive.data(), 1, archive.size(), out) == archive.size();
    if (std::fclose(out) != 0 || !written) {
        std::fprintf(stderr, "lzari_pack: cannot write %s\n", argv[2]);
        std::remove(argv[2]);
        return 1;
    }
    return 0;
}
