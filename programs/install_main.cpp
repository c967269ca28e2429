// install: the Zarn installer. Started through dos from the first install
// disk, with that disk's drive current; it takes no arguments.
//
// Outside dos (no drive table in the environment) it says in one line how to
// start it and ends with status 2. Otherwise it ends with the installer's
// status: 0 after a complete install or ESC, 1 when the install failed.
#include <cstdlib>
#include <optional>

#include "platform/dos/drive_table.h"
#include "platform/dos/host_dos.h"
#include "platform/terminal/terminal_console.h"
#include "platform/terminal/terminal_screen.h"
#include "install/installer_flow.h"

int main() {
    using namespace zarn::host;
    const std::optional<DriveTable> table = load_drive_table_or_explain("install");
    if (!table) return 2;
    HostDos dos(*table, terminal_console());
    dos.set_program_end([](int status) { std::exit(status); });
    return zarn::run_installer(terminal_screen(), dos);
}
