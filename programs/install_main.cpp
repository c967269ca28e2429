// install: the Zarn installer. Started through dos from the first install
// disk, with that disk's drive current; it takes no arguments.
//
// Outside dos (no drive table in the environment) it says in one line how to
// start it and ends with status 2. On anything but a terminal of at least
// 80x25 that can move the cursor it says so in one line and ends with
// status 1. Otherwise it ends with
// the installer's status: 0 after a complete install or ESC, 1 when the
// install failed.
//
// Under dos --headless it touches no terminal: the screen lives in memory
// and goes to the screen log at each key wait and at the end
// (headless_console.h).
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <optional>

#include "base/parent_link.h"
#include "base/standard_streams.h"
#include "install/install_script.h"
#include "install/installer_flow.h"
#include "platform/console/output_failure.h"
#include "platform/dos/drive_table.h"
#include "platform/dos/host_dos.h"
#include "platform/dos/machine_state.h"
#include "platform/terminal/headless_console.h"
#include "platform/terminal/terminal_console.h"
#include "platform/terminal/terminal_screen.h"
#include "platform/terminal/terminal_session.h"
#include "screen/cell_screen.h"

namespace {

// The DOS services the installer runs on, for what Ctrl-C at a key wait does
// before it ends the installer: the script's temporary files go.
zarn::host::HostDos* running = nullptr;

void clean_up_when_interrupted(zarn::host::HostDos& dos) {
    running = &dos;
    zarn::host::set_interrupt_cleanup([] { zarn::remove_script_temporaries(*running); });
}

// The installer on a screen in memory. Every way out but Ctrl-C (whose key
// wait wrote the screen already) writes the last screen: the return from
// the flow and the critical-error handler's "end" both go through exit.
int run_headless(const zarn::host::DriveTable& table, int log_fd) {
    using namespace zarn::host;
    static zarn::CellScreen screen;
    static HeadlessConsole console(screen, log_fd);
    std::atexit([] { console.write_screen(); });
    HostDos dos(table, console);
    dos.set_program_end([](int status) { std::exit(status); });
    clean_up_when_interrupted(dos);
    return zarn::run_installer(screen, dos);
}

}  // namespace

int main() {
    if (!zarn::open_standard_streams()) return 2;
    zarn::end_with_parent();
    using namespace zarn::host;
    const std::optional<DriveTable> table = load_drive_table_or_explain("install");
    if (!table) return 2;
    output_failure_report() = note_output_failure;
    if (const int log_fd = headless_log_fd(); log_fd >= 0) return run_headless(*table, log_fd);
    if (!start_terminal_session_or_explain([] { terminal_screen().flush(); })) return 1;
    // The disk changer's state, on the line below the screen from the start.
    if (const int changer = first_changer(*table); changer != 0)
        terminal_console().show_disk(disk_shown(*table, changer));
    HostDos dos(*table, terminal_console());
    // The critical-error handler's "end": the session's exit handler puts
    // the terminal back after the last flush.
    dos.set_program_end([](int status) { std::exit(status); });
    clean_up_when_interrupted(dos);
    const int status = zarn::run_installer(terminal_screen(), dos);
    end_terminal_session();
    return status;
}
