/*
 * Stands in for the console in tests: keys come from a scripted queue, while disks shown and
 * programs run are only recorded, in call order, for the test to compare.
 */
#include "tests/fakes/fake_console.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/dos/drive_table.h"
#include "system/dos_services.h"

namespace zarn::test {

int FakeConsole::read_key() {
    if (keys.empty()) {
        ADD_FAILURE() << "read_key with no key left";
        // ADD_FAILURE marks the test failed but does not return, so a key must still be given;
        // front() on an empty deque is undefined.
        return KEY_ESC;
    }
    const int key = keys.front();
    keys.pop_front();
    return key;
}

void FakeConsole::show_disk(const host::DiskShown& shown) {
    disks_shown.push_back(std::string(1, shown.drive_letter) + " " + std::to_string(shown.disk) + "/" +
                          std::to_string(shown.disk_count) + (shown.name.empty() ? "" : " " + shown.name));
}

HostResult<int> FakeConsole::run_program(const std::string& host_path, const std::vector<std::string>& argv,
                                         const std::vector<std::string>* environment) {
    // The working directory is read now, since it may change before the test looks.
    ProgramRun run{host_path, argv, std::filesystem::current_path().string(), environment != nullptr, {}, ""};
    if (environment != nullptr) {
        run.environment = *environment;
        // The "=" keeps longer variable names from matching; of duplicates, the last wins.
        const std::string entry_start = std::string(host::DRIVE_TABLE_VARIABLE) + "=";
        for (const std::string& e : *environment)
            if (e.starts_with(entry_start)) run.drive_table = e.substr(entry_start.size());
    }
    runs.push_back(std::move(run));
    return program_status;
}

}  // namespace zarn::test
