#include "tests/support/drive_test_support.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

extern char** environ;

namespace zarn::host::testing {

namespace fs = std::filesystem;

TempDir::TempDir() {
    std::string pattern = (fs::temp_directory_path() / "zarn-drives-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    path_ = fs::canonical(pattern).string();
}

TempDir::~TempDir() {
    std::error_code ignored;
    // Make everything removable first: tests take permissions away.
    for (auto it = fs::recursive_directory_iterator(path_, ignored); it != fs::recursive_directory_iterator();
         it.increment(ignored))
        if (!it->is_symlink()) fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
    fs::remove_all(path_, ignored);
}

std::string TempDir::at(std::string_view relative) const { return path_ + "/" + std::string(relative); }

void make_dirs(const std::string& path) { fs::create_directories(path); }

void write_file(const std::string& path, std::string_view content, unsigned mode) {
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
    out.close();
    chmod(path.c_str(), mode);
}

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return "<missing>";
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

bool exists(const std::string& path) {
    struct stat st {};
    return lstat(path.c_str(), &st) == 0;
}

std::vector<std::string> list_dir(const std::string& path) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(path)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

DriveTable make_table(const std::vector<std::pair<char, std::vector<std::string>>>& mounts) {
    DriveTable table;
    for (const auto& [letter, dirs] : mounts) {
        std::string mount = std::string(1, letter) + "=";
        for (size_t i = 0; i < dirs.size(); ++i) mount += (i ? "," : "") + dirs[i];
        const MountResult mounted = add_mount(table, mount);
        EXPECT_TRUE(mounted.ok) << mounted.error;
    }
    return table;
}

int FakeConsole::read_key() {
    if (keys.empty()) {
        ADD_FAILURE() << "read_key with no key left";
        return 27;
    }
    const int key = keys.front();
    keys.pop_front();
    return key;
}

void FakeConsole::show_disk(char drive_letter, int disk, int disk_count) {
    disks_shown.push_back(std::string(1, drive_letter) + " " + std::to_string(disk) + "/" +
                          std::to_string(disk_count));
}

int FakeConsole::run_program(const std::string& host_path, const std::vector<std::string>& argv,
                              const std::vector<std::string>* environment) {
    ProgramRun run{host_path, argv, fs::current_path().string(), environment != nullptr, {}, ""};
    if (environment != nullptr) {
        run.environment = *environment;
        const std::string entry_start = std::string(DRIVE_TABLE_VARIABLE) + "=";
        for (const std::string& e : *environment)
            if (e.starts_with(entry_start)) run.drive_table = e.substr(entry_start.size());
    }
    runs.push_back(std::move(run));
    return program_status;
}

Outcome run(const std::vector<std::string>& argv, const std::vector<std::string>& env, std::string_view input,
            const std::string& cwd) {
    TempDir io;
    write_file(io.at("in"), input);
    std::vector<std::string> environment;
    for (char** e = environ; *e != nullptr; ++e) environment.emplace_back(*e);
    for (const std::string& change : env) {
        const std::string name = change.substr(0, change.find('=') + 1);
        std::erase_if(environment, [&](const std::string& e) { return e.starts_with(name); });
        if (change.size() > name.size()) environment.push_back(change);
    }
    std::vector<char*> args, envp;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    for (const std::string& e : environment) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, io.at("in").c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, io.at("out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, io.at("err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (!cwd.empty()) posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
    Outcome outcome;
    pid_t pid = 0;
    const int started = posix_spawn(&pid, argv[0].c_str(), &actions, nullptr, args.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (started != 0) {
        ADD_FAILURE() << "cannot start " << argv[0];
        return outcome;
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    outcome.out = read_file(io.at("out"));
    outcome.err = read_file(io.at("err"));
    return outcome;
}

std::string bin_dir() { return ZARN_TEST_BIN_DIR; }

}  // namespace zarn::host::testing
