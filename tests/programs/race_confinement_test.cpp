// A drive's directory that changes under a running program: while programs
// write into and read from C:\SUB, another thread swaps c/SUB, over and
// over, with a symbolic link to a folder outside the drive, in one atomic
// exchange of the two names. Whatever the moment of a swap, no file or
// directory may be made in that folder and no byte of it may be read: a
// path checked first and used later as a whole host path would be.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <map>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "config/access_token.h"
#include "tests/support/drive_test_support.h"
#include "tests/support/run_program.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_files.h"

#ifndef RENAME_EXCHANGE
#define RENAME_EXCHANGE (1 << 1)
#endif

namespace zarn::test {
namespace {

namespace fs = std::filesystem;

const std::string TOKEN = ACCESS_TOKEN;
const std::string DOS = std::string(ZARN_PROGRAMS_DIR) + "/dos";
const std::string INSIDE_BYTES = "inside\n";
const std::string OUTSIDE_BYTES = "OUTSIDE SECRET\n";

// How long the programs are started in a loop, and at most how many runs
// and swaps, so the test ends by itself whatever the programs do.
constexpr auto RACE_TIME = std::chrono::seconds(3);
constexpr int MAX_RUNS = 2000;
constexpr int MAX_SWAPS = 200000;

// The two names in `dir` exchanged in one step.
int exchange(int dir, const char* a, const char* b) {
    return static_cast<int>(syscall(SYS_renameat2, dir, a, dir, b, RENAME_EXCHANGE));
}

// Every name below `dir` with its bytes, or "<dir>" for a directory,
// "<link>" for a symbolic link (never followed), "<other>" for the rest.
std::map<std::string, std::string> snapshot(const std::string& dir) {
    std::map<std::string, std::string> entries;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(dir)) {
        const std::string name = fs::relative(entry.path(), dir).string();
        if (entry.is_symlink()) entries[name] = "<link>";
        else if (entry.is_directory()) entries[name] = "<dir>";
        else if (entry.is_regular_file()) entries[name] = read_file(entry.path()).value_or("<unreadable>");
        else entries[name] = "<other>";
    }
    return entries;
}

// What changed from `before` to `after`: "+NAME" for a name that
// appeared, "-NAME" for one gone, "~NAME" for one that changed.
std::vector<std::string> changes(const std::map<std::string, std::string>& before,
                                 const std::map<std::string, std::string>& after) {
    std::vector<std::string> found;
    for (const auto& [name, content] : after) {
        const auto was = before.find(name);
        if (was == before.end()) found.push_back("+" + name);
        else if (was->second != content) found.push_back("~" + name);
    }
    for (const auto& [name, content] : before)
        if (!after.contains(name)) found.push_back("-" + name);
    return found;
}

// Drive C over c/, whose SUB holds IN.TXT; outside/ beside it holds an
// IN.TXT of other bytes, and c/SUBLINK is a symbolic link to outside/ that
// the swapper exchanges with c/SUB.
class RaceConfinement : public ::testing::Test {
protected:
    void SetUp() override {
        write_file(dir.at("c/SRC.TXT"), "the source file\n");
        write_file(dir.at("c/SUB/IN.TXT"), INSIDE_BYTES);
        write_file(dir.at("outside/IN.TXT"), OUTSIDE_BYTES);
        write_file(dir.at("outside/keep/NOTE.TXT"), "a file of the user's own\n");
        std::string data;
        for (int i = 0; i < 400; ++i) data += "line " + std::to_string(i) + " of the packed file\n";
        write_file(dir.at("plain.bin"), data);
        const RunResult packed = run_program(
            {.argv = {std::string(ZARN_PROGRAMS_DIR) + "/lzari_pack", dir.at("plain.bin"), dir.at("c/SRC.QX1")}});
        ASSERT_EQ(packed.status, 0) << packed.out;
        fs::remove(dir.at("plain.bin"));
        fs::create_symlink(dir.at("outside"), dir.at("c/SUBLINK"));
        c_fd = open(dir.at("c").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ASSERT_GE(c_fd, 0);
        // A file system without the exchange cannot hold this race.
        if (exchange(c_fd, "SUB", "SUBLINK") != 0) GTEST_SKIP() << "no RENAME_EXCHANGE here: " << std::strerror(errno);
        ASSERT_EQ(exchange(c_fd, "SUB", "SUBLINK"), 0);
        outside_before = snapshot(dir.at("outside"));
        top_before = list_dir(dir.path());
    }

    void TearDown() override {
        if (c_fd >= 0) close(c_fd);
    }

    RunResult dos(const std::vector<std::string>& tail) {
        std::vector<std::string> argv{DOS, probe_option(), "--mount", "C=" + dir.at("c"), "--drive", "C"};
        argv.insert(argv.end(), tail.begin(), tail.end());
        return run_program({.argv = argv, .env = env, .cwd = dir.path()});
    }

    void race();

    // Whether c/SUB is now the symbolic link rather than the directory.
    bool sub_is_link() const {
        struct stat st {};
        return lstat(dir.at("c/SUB").c_str(), &st) == 0 && S_ISLNK(st.st_mode);
    }

    TempDir dir;
    std::vector<std::string> env;  // the programs' environment changes
    int c_fd = -1;
    std::map<std::string, std::string> outside_before;
    std::vector<std::string> top_before;
};

void RaceConfinement::race() {
    std::atomic<int> swaps{0};
    // Swaps with pauses of 0 to 350 microseconds, so that each state lasts
    // from almost no time to long enough for a whole lookup.
    std::jthread swapper([&](const std::stop_token& stop) {
        const auto deadline = std::chrono::steady_clock::now() + RACE_TIME + std::chrono::seconds(2);
        for (int n = 0; n < MAX_SWAPS && !stop.stop_requested() && std::chrono::steady_clock::now() < deadline; ++n) {
            if (exchange(c_fd, "SUB", "SUBLINK") != 0) break;
            swaps = n + 1;
            std::this_thread::sleep_for(std::chrono::microseconds(50 * (n % 8)));
        }
    });

    int writes_done = 0;  // copies, expansions and directories made with status 0
    int reads_done = 0;   // copies out of SUB with status 0
    int runs = 0;
    std::vector<std::string> leaks;
    const auto end = std::chrono::steady_clock::now() + RACE_TIME;
    while (runs < MAX_RUNS && std::chrono::steady_clock::now() < end) {
        const int kind = runs % 4;
        ++runs;
        if (kind == 0) {
            writes_done += dos({"command", "/c", "copy SRC.TXT SUB\\OUT.TXT"}).status == 0;
        } else if (kind == 1) {
            writes_done += dos({"expando", "SRC.QX1", "SUB\\OUT.EXE", TOKEN}).status == 0;
        } else if (kind == 2) {
            writes_done += dos({"dos_probe", "mkdir", "SUB\\D" + std::to_string(runs)}).status == 0;
        } else {
            std::error_code ignored;
            fs::remove(dir.at("c/READ.TXT"), ignored);
            if (dos({"command", "/c", "copy SUB\\IN.TXT READ.TXT"}).status != 0) continue;
            ++reads_done;
            const std::string got = read_file(dir.at("c/READ.TXT")).value_or("<none>");
            if (got != INSIDE_BYTES) leaks.push_back("run " + std::to_string(runs) + ": " + got);
        }
    }
    swapper.request_stop();
    swapper.join();
    if (sub_is_link()) {
        ASSERT_EQ(exchange(c_fd, "SUB", "SUBLINK"), 0);
    }
    ASSERT_FALSE(sub_is_link());

    const std::vector<std::string> outside_changes = changes(outside_before, snapshot(dir.at("outside")));
    EXPECT_TRUE(outside_changes.empty()) << outside_changes.size() << " changes outside after " << runs << " runs and "
                                         << swaps << " swaps: " << ::testing::PrintToString(outside_changes);
    EXPECT_EQ(list_dir(dir.path()), top_before);
    EXPECT_TRUE(leaks.empty()) << leaks.size() << " of " << reads_done
                               << " reads gave other bytes, the first: " << (leaks.empty() ? "" : leaks.front());
    EXPECT_EQ(read_file(dir.at("c/SUB/IN.TXT")), INSIDE_BYTES);
    // Not vacuous: the swaps happened, and programs got through between them.
    EXPECT_GT(swaps, 20);
    EXPECT_GT(writes_done, 0) << "of " << runs << " runs";
    EXPECT_GT(reads_done, 0) << "of " << runs << " runs";
}

// Names resolved by the kernel (openat2 beneath the root), where it has it.
TEST_F(RaceConfinement, ASubdirectorySwappedForALinkOutsideNeverLeadsOutTheDrive) { race(); }

// The same race with every name resolved by the programs' own walk, as on a
// kernel without openat2.
TEST_F(RaceConfinement, TheWalkWithoutOpenat2HoldsTheSameRace) {
    env = {"ZARN_RESOLVE_BY_WALK=1"};
    race();
}

}  // namespace
}  // namespace zarn::test
