// lzari_pack INPUT ARCHIVE: packs one file into one archive.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "tools/packer/lzari_packer.h"

namespace {

int usage(std::FILE* to) {
    std::fputs("usage: lzari_pack INPUT ARCHIVE\n"
               "Packs INPUT into ARCHIVE (4-byte length, then the LZARI coded stream).\n", to);
    return to == stdout ? 0 : 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        return usage(stdout);
    }
    if (argc != 3) return usage(stderr);

    std::FILE* in = std::fopen(argv[1], "rb");
    if (in == nullptr) {
        std::fprintf(stderr, "lzari_pack: cannot open %s: %s\n", argv[1], std::strerror(errno));
        return 1;
    }
    std::vector<uint8_t> data;
    uint8_t chunk[65536];
    size_t got;
    while ((got = std::fread(chunk, 1, sizeof chunk, in)) > 0) data.insert(data.end(), chunk, chunk + got);
    const bool read_failed = std::ferror(in) != 0;
    std::fclose(in);
    if (read_failed) {
        std::fprintf(stderr, "lzari_pack: cannot read %s\n", argv[1]);
        return 1;
    }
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
