// dos: the host machine. Mounts host directories, floppy images and archives
// of disks as DOS drives and starts a DOS program on them; with --list,
// says what each mount became. The options, their usage and help are in
// platform/launcher/dos_options.h, what is done with them in dos_launch.h.
#include <cstdio>

#include "base/command_line.h"
#include "base/standard_streams.h"
#include "platform/launcher/dos_launch.h"
#include "platform/launcher/dos_options.h"

int main(int argc, char** argv) {
    using namespace zarn::host;
    if (!zarn::open_standard_streams()) return 2;
    zarn::name_option_messages(argv, DOS_NAME);
    const zarn::Result<DosOptions> options = parse_dos_options(std::span<char* const>(argv, static_cast<size_t>(argc)));
    if (!options.ok() && options.error == SAID_BY_GETOPT) return zarn::suggest_help(DOS_NAME);
    if (!options.ok()) return dos_bad_use(options.error);
    switch (options.value.action) {
        case DosAction::help: std::fputs(dos_help().c_str(), stdout); return 0;
        case DosAction::version: return zarn::print_version(DOS_NAME);
        case DosAction::run:
        case DosAction::list: break;
    }
    return launch_dos(options.value);
}
