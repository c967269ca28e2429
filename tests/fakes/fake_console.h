// A Console that records what it is asked to do and hands out scripted keys.
#pragma once

#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "platform/console/console.h"

namespace zarn::test {

struct ProgramRun {
    std::string host_path;
    std::vector<std::string> argv;
    std::string cwd;                       // the host working directory when it was started
    bool environment_given = false;        // false: it would get this process's environment
    std::vector<std::string> environment;  // the environment given
    std::string drive_table;               // ZARN_DRIVES in the environment given, "" when none
};

class FakeConsole final : public host::Console {
public:
    std::deque<int> keys;  // handed out by read_key; the test fails when they run out
    std::string printed;
    int flushes = 0;
    std::vector<std::string> disks_shown;    // "A 2/3 NAME"
    std::vector<std::string> missing_shown;  // the lines of show_missing
    std::vector<ProgramRun> runs;
    int program_status = 0;

    void flush() override { ++flushes; }
    int read_key() override;
    void print(std::string_view text) override { printed += text; }
    void show_disk(const host::DiskShown& shown) override;
    void show_missing(std::string_view line) override { missing_shown.emplace_back(line); }
    HostResult<int> run_program(const std::string& host_path, const std::vector<std::string>& argv,
                                const std::vector<std::string>* environment) override;
};

}  // namespace zarn::test
