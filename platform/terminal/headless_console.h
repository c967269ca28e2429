// The console of a program that owns the screen when no terminal is to be
// touched (dos --headless): the screen lives in memory only, and at each key
// wait (and at the end, through write_screen) it is written to the screen
// log as text (screen_log.h). Keys come from the keys typed ahead
// (typed_keys.h) alone; when none is left at a key wait, the program ends
// as Ctrl-C ends it, and the launcher is told (note_typed_keys_ran_out).
// Child programs write into the same screen.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/console/console.h"
#include "screen/cell_screen.h"

namespace zarn::host {

// Holds the screen log's descriptor number under dos --headless; a program
// that finds it runs headless.
inline constexpr char SCREEN_LOG_VARIABLE[] = "ZARN_SCREEN_LOG_FD";

// The screen log named in the environment, checked to be open; -1 when this
// program does not run headless.
int headless_log_fd();

// What the consoles with no terminal do with show_missing's line: one line
// on standard error, once for each line (`said` holds those said so far).
void say_once_on_stderr(std::vector<std::string>& said, std::string_view line);

class HeadlessConsole : public Console {
public:
    HeadlessConsole(CellScreen& screen, int log_fd) : screen_(screen), log_fd_(log_fd) {}

    // Nothing to bring up to date: the cells are the screen.
    void flush() override {}
    // Writes the screen to the log, then gives the next key typed ahead;
    // with none left (or a typed Ctrl-C) it ends the program as Ctrl-C does.
    int read_key() override;
    // Into the cells from the cursor.
    void print(std::string_view text) override;
    // No title to set: the disk in the drive shows in what the programs print.
    void show_disk(const DiskShown& shown) override;
    // One line on standard error, once for each line.
    void show_missing(std::string_view line) override;
    // Starts the program with stdin from /dev/null and its stdout and stderr
    // on a pipe whose bytes go into the cells as console output, and waits.
    // Returns its exit status, 128 + signal when a signal ended it, -1 when
    // it could not be started.
    HostResult<int> run_program(const std::string& host_path, const std::vector<std::string>& argv,
                                const std::vector<std::string>* environment) override;

    // Writes the screen as it is now to the log.
    void write_screen();

private:
    CellScreen& screen_;
    int log_fd_;
    std::vector<std::string> missing_said_;  // show_missing's lines said
};

}  // namespace zarn::host
