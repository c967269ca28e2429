// make_demo_game OUTDIR: writes the demo game's three files into OUTDIR
// (created when missing). Each file is written whole
// (platform/files/whole_file.h), so a failed or interrupted run leaves no
// partial file behind.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>

#include "base/command_line.h"
#include "base/standard_streams.h"
#include "platform/files/whole_file.h"
#include "tools/demo_game/demo_game.h"

namespace {

// Makes the output directory, then generates and writes one demo file at a time, ending with
// status 1 at the first failure. Files written before that stay in place.
constexpr char NAME[] = "make_demo_game";
constexpr char USAGE[] = "usage: make_demo_game OUTDIR\n";
constexpr char HELP[] =
    "Writes the demo game (zarn.exe, zarn.dat, zarn.fsd) into OUTDIR.\n"
    "  -h, --help  show this help\n"
    "  --version   show the version\n";

}  // namespace

int main(int argc, char** argv) {
    if (!zarn::open_standard_streams()) return 1;
    // Has to come before the operand check, which relies on optind pointing past the options. A
    // value means the run is over, with that exit status.
    if (const std::optional<int> ended = zarn::read_help_and_version(argc, argv, NAME, USAGE, HELP)) return *ended;
    // The count is tested first, so argv[optind] exists when read. An empty name would turn the
    // path into "/zarn.exe", in the root directory.
    if (argc - optind != 1 || argv[optind][0] == '\0') {
        std::fputs(USAGE, stderr);
        return zarn::suggest_help(NAME);
    }
    const std::string dir = argv[optind];
    // Only the last path component is created; a missing parent ends the run here. EEXIST also
    // covers a plain file of that name, which then fails at the first write.
    if (mkdir(dir.c_str(), 0777) != 0 && errno != EEXIST) {
        std::fprintf(stderr, "make_demo_game: cannot create %s: %s\n", dir.c_str(), std::strerror(errno));
        return 1;
    }
    for (size_t i = 0; i < zarn::DEMO_GAME_FILES.size(); ++i) {
        const std::string path = dir + "/" + std::string(zarn::DEMO_GAME_FILES[i]);
        const std::vector<uint8_t> bytes = zarn::demo_game_file(i);
        if (const int error = zarn::host::write_whole_file(path, bytes, ".make_demo_game-"); error != 0) {
            std::fprintf(stderr, "make_demo_game: cannot write %s: %s\n", path.c_str(), std::strerror(error));
            return 1;
        }
    }
    return 0;
}
