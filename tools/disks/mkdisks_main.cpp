// mkdisks: builds the four install disks from the game's three files.
//
//   mkdisks [--images] [--fast] [--programs DIR | --stand-ins] GAMEDIR OUTDIR
//
// Packs zarn.exe, zarn.dat and zarn.fsd from GAMEDIR into _.QX1, _.QX2 and
// _.QX3 (by the packer's best parse: disks are made once and read many times;
// --fast for its fast one), cuts _.QX2 into the pieces _.0XA, _.0XB and _.0XC, and writes
// OUTDIR/disk1 .. disk4 with install.exe, expando.exe and splice.exe on
// disk 1: small DOS stand-ins, or with --programs DIR the files install,
// expando and splice of DIR. dos never runs a program found on a drive as
// it is (it runs its own program of that name), so the stand-ins install
// the game as well as any other bytes. Every disk must fit a 1.44 MB floppy. With --images the disks are floppy images
// instead, OUTDIR/disk1.img .. disk4.img. Exit status: 0 done, 1 failed (OUTDIR as it was), 2 bad use.
#include <getopt.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/command_line.h"
#include "base/grouped_digits.h"
#include "base/result.h"
#include "base/standard_streams.h"
#include "platform/files/posix_files.h"
#include "tools/disks/disk_layout.h"
#include "tools/disks/disk_writer.h"
#include "tools/disks/dos_stub.h"
#include "tools/disks/fat_image_writer.h"
#include "tools/disks/image_set_writer.h"
#include "tools/disks/staged_set.h"
#include "tools/packer/lzari_packer.h"

namespace {

using namespace zarn;

constexpr char NAME[] = "mkdisks";
constexpr char USAGE[] = "mkdisks [--images] [--fast] [--programs DIR | --stand-ins] GAMEDIR OUTDIR";
constexpr std::array<std::string_view, 3> GAME_FILES = {"zarn.exe", "zarn.dat", "zarn.fsd"};

void print_help() {
    std::printf(
        "usage: %s\n"
        "Builds the install disks OUTDIR/disk1 .. disk4 from GAMEDIR's zarn.exe, zarn.dat\n"
        "and zarn.fsd. Each disk holds at most 1,457,664 bytes (a 1.44 MB floppy).\n"
        "  --images        write the disks as 1.44 MB FAT12 floppy images instead,\n"
        "                  OUTDIR/disk1.img .. disk4.img, the files named in capitals\n"
        "  --fast          pack by lzari_pack's fast parse, not its best (--best), which\n"
        "                  makes smaller archives in more time\n"
        "  --programs DIR  put the files install, expando and splice of DIR on disk 1\n"
        "  --stand-ins     put small DOS stand-ins on disk 1 (the default): dos runs its\n"
        "                  own install, expando and splice for them\n"
        "  -h, --help      show this help\n"
        "  --version       show the version\n"
        "OUTDIR must be missing, empty, or an earlier disk set (or, with --images, an\n"
        "earlier set of images) of mkdisks, which is replaced.\n"
        "Exit status: 0 done, 1 failed (OUTDIR is left as it was), 2 bad use.\n",
        USAGE);
}

int bad_use(const std::string& message) {
    std::fprintf(stderr, "%s: %s (usage: %s)\n", NAME, message.c_str(), USAGE);
    return 2;
}

int failure(const std::string& message) {
    std::fprintf(stderr, "mkdisks: %s\n", message.c_str());
    return 1;
}

std::string join(const std::string& dir, std::string_view name) { return dir + "/" + std::string(name); }

// The whole of a file, or why it could not be read.
Result<std::vector<uint8_t>> read_file(const std::string& path) {
    HostResult<std::vector<uint8_t>> bytes = host::read_whole_file(path);
    if (!bytes.ok()) return Failure{"cannot read " + path + ": " + std::strerror(bytes.error)};
    return std::move(bytes.value);
}

struct Program {
    std::vector<uint8_t> bytes;
    mode_t mode = 0755;
};

// An executable file and its permission bits, or why it cannot be one of the disk programs.
Result<Program> read_program(const std::string& path) {
    struct stat st {};
    if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || (st.st_mode & 0111) == 0)
        return Failure{path + " is not an executable file"};
    Result<std::vector<uint8_t>> file = read_file(path);
    if (!file.ok()) return Failure{file.error};
    return Program{std::move(file.value), st.st_mode & 0777};
}

std::string layout_failure(const DiskLayout& layout, const std::array<std::vector<uint8_t>, 3>& archives) {
    switch (layout.status) {
        case LayoutStatus::first_disk_full:
            return "the game does not fit: install.exe, expando.exe, splice.exe and _.QX1 take " +
                   grouped_digits(layout.disk1_fixed) + " bytes of disk 1, which holds " +
                   grouped_digits(DISK_ROOM_BYTES) + ", and leave no room for _.0XA";
        case LayoutStatus::second_archive_too_big:
            return "the game does not fit: _.QX2 (zarn.dat packed) is " + grouped_digits(archives[1].size()) +
                   " bytes, but disks 1 to 3 have only " + grouped_digits(layout.pieces_room) + " bytes for its pieces";
        case LayoutStatus::third_archive_too_big:
            return "the game does not fit: _.QX3 (zarn.fsd packed) is " + grouped_digits(archives[2].size()) +
                   " bytes, more than the " + grouped_digits(DISK_ROOM_BYTES) + " bytes of disk 4";
        case LayoutStatus::fits: break;
    }
    return {};
}

}  // namespace

int main(int argc, char** argv) {
    if (!zarn::open_standard_streams()) return 1;
    std::string programs_dir;
    bool stand_ins = false;
    bool images = false;
    PackMode pack_mode = PackMode::best;
    std::vector<std::string> positional;
    enum Option { HELP = 'h', PROGRAMS = 256, STAND_INS, IMAGES, FAST, VERSION };
    static constexpr option LONG_OPTIONS[] = {
        {"help", no_argument, nullptr, HELP},
        {"version", no_argument, nullptr, VERSION},
        {"programs", required_argument, nullptr, PROGRAMS},
        {"stand-ins", no_argument, nullptr, STAND_INS},
        {"images", no_argument, nullptr, IMAGES},
        {"fast", no_argument, nullptr, FAST},
        {nullptr, 0, nullptr, 0},
    };
    name_option_messages(argv, NAME);
    // Options and the two directories in any order, as getopt_long permits.
    for (int option; (option = getopt_long(argc, argv, "h", LONG_OPTIONS, nullptr)) != -1;) {
        switch (option) {
            case HELP: print_help(); return 0;
            case VERSION: return print_version(NAME);
            case PROGRAMS:
                if (optarg[0] == '\0') return bad_use("--programs needs a directory");
                programs_dir = optarg;
                break;
            case STAND_INS: stand_ins = true; break;
            case IMAGES: images = true; break;
            case FAST: pack_mode = PackMode::fast; break;
            default: return suggest_help(NAME);  // getopt_long has said what was wrong
        }
    }
    for (int i = optind; i < argc; ++i) positional.emplace_back(argv[i]);
    if (positional.size() != 2) return bad_use("give GAMEDIR and OUTDIR");
    if (stand_ins && !programs_dir.empty()) return bad_use("--programs and --stand-ins exclude each other");
    const std::string& game_dir = positional[0];
    const std::string& out_dir = positional[1];
    if (game_dir.empty() || out_dir.empty()) return bad_use("GAMEDIR and OUTDIR must not be empty");

    // Refuse a wrong OUTDIR before any work is done; clear what interrupted
    // runs of either kind left beside it.
    if (images) {
        if (inspect_image_output_dir(out_dir) == OutputDirKind::other) return failure(image_dir_refusal(out_dir));
    } else if (const std::string refusal = output_dir_refusal(out_dir); !refusal.empty()) {
        return failure(refusal);
    }
    const SetShape* const staged_shapes[] = {&disk_set_shape(), &image_set_shape()};
    clear_stale_staging(out_dir, staged_shapes);

    std::array<Program, 3> programs;
    if (programs_dir.empty()) {
        for (Program& program : programs) program.bytes = dos_stub_program();
    } else {
        for (size_t i = 0; i < programs.size(); ++i) {
            Result<Program> read = read_program(join(programs_dir, DISK_PROGRAMS[i]));
            if (!read.ok()) return failure(read.error);
            programs[i] = std::move(read.value);
        }
    }

    std::array<std::vector<uint8_t>, 3> archives;
    for (size_t i = 0; i < GAME_FILES.size(); ++i) {
        const std::string path = join(game_dir, GAME_FILES[i]);
        const Result<std::vector<uint8_t>> data = read_file(path);
        if (!data.ok()) return failure(data.error);
        if (data.value.size() > UINT32_MAX) return failure(path + " is too large (an archive holds 4 GiB at most)");
        archives[i] = pack_archive(data.value, pack_mode);
    }

    const DiskLayout layout =
        plan_disk_layout({programs[0].bytes.size(), programs[1].bytes.size(), programs[2].bytes.size()},
                         archives[0].size(), archives[1].size(), archives[2].size());
    if (layout.status != LayoutStatus::fits) return failure(layout_failure(layout, archives));

    const std::span<const uint8_t> second(archives[1]);
    const PieceSizes& pieces = layout.pieces;
    DiskSetContents contents;
    for (size_t i = 0; i < DISK_FILES.size(); ++i) {
        DiskFileContent& content = contents[i];
        switch (DISK_FILES[i].id) {
            case DiskFileId::install: content = {programs[0].bytes, programs[0].mode}; break;
            case DiskFileId::expando: content = {programs[1].bytes, programs[1].mode}; break;
            case DiskFileId::splice: content = {programs[2].bytes, programs[2].mode}; break;
            case DiskFileId::first_archive: content = {archives[0], 0644}; break;
            case DiskFileId::first_piece: content = {second.subspan(0, pieces.first), 0644}; break;
            case DiskFileId::second_piece: content = {second.subspan(pieces.first, pieces.second), 0644}; break;
            case DiskFileId::third_piece:
                content = {second.subspan(pieces.first + pieces.second, pieces.third), 0644};
                break;
            case DiskFileId::third_archive: content = {archives[2], 0644}; break;
        }
    }
    const SetOutcome set = images ? write_image_set(out_dir, contents) : write_disk_set(out_dir, contents);
    if (!set.ok()) return failure(set.error);

    for (int disk = 1; disk <= DISK_COUNT; ++disk) {
        std::string names;
        uint64_t used = 0;
        for (size_t i = 0; i < DISK_FILES.size(); ++i) {
            if (DISK_FILES[i].disk != disk) continue;
            names += " " + (images ? floppy_name(DISK_FILES[i].name) : std::string(DISK_FILES[i].name));
            used += disk_room(contents[i].bytes.size());
        }
        const std::string_view disk_name = images ? disk_image_name(disk) : disk_directory_name(disk);
        std::printf("%s/%s:%s (%s of %s bytes)\n", out_dir.c_str(), std::string(disk_name).c_str(), names.c_str(),
                    grouped_digits(used).c_str(), grouped_digits(DISK_ROOM_BYTES).c_str());
    }
    return 0;
}
