// Helpers for the drive-side tests: temporary directory trees, a Console
// that records what it is asked to do, and running a program with captured
// output.
#pragma once

#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "platform/console/console.h"
#include "platform/dos/drive_table.h"

namespace zarn::host::testing {

// A fresh directory, removed with everything in it at the end.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return path_; }
    // `relative` below this directory.
    std::string at(std::string_view relative) const;

private:
    std::string path_;
};

// Creates the file (and its parent directories) with `content`.
void write_file(const std::string& path, std::string_view content, unsigned mode = 0644);
void make_dirs(const std::string& path);
// The whole file, or "<missing>".
std::string read_file(const std::string& path);
bool exists(const std::string& path);
// The names in a directory, sorted.
std::vector<std::string> list_dir(const std::string& path);

// A table mounting each (letter, dirs) pair, current drive = the first.
DriveTable make_table(const std::vector<std::pair<char, std::vector<std::string>>>& mounts);

struct ProgramRun {
    std::string host_path;
    std::vector<std::string> argv;
    std::string cwd;                       // the host working directory when it was started
    bool environment_given = false;        // false: it would get this process's environment
    std::vector<std::string> environment;  // the environment given
    std::string drive_table;               // ZARN_DRIVES in the environment given, "" when none
};

class FakeConsole final : public Console {
public:
    std::deque<int> keys;           // handed out by read_key; the test fails when they run out
    std::string printed;
    int flushes = 0;
    std::vector<std::string> disks_shown;   // "A 2/3"
    std::vector<ProgramRun> runs;
    int program_status = 0;

    void flush() override { ++flushes; }
    int read_key() override;
    void print(std::string_view text) override { printed += text; }
    void show_disk(char drive_letter, int disk, int disk_count) override;
    int run_program(const std::string& host_path, const std::vector<std::string>& argv,
                    const std::vector<std::string>* environment) override;
};

struct Outcome {
    int status = -1;
    std::string out;
    std::string err;
};

// Runs a host program with the environment as it is plus `env` ("NAME=VALUE";
// "NAME=" alone removes NAME), `input` on its stdin, in `cwd`; waits.
Outcome run(const std::vector<std::string>& argv, const std::vector<std::string>& env = {},
            std::string_view input = "", const std::string& cwd = "");

// The directory of the built programs.
std::string bin_dir();

}  // namespace zarn::host::testing
