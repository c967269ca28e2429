// What the mkdisks tests share: made-up game files that pack well or not at
// all, writing a game and stand-in programs into a scratch folder, and
// running the mkdisks program of this build.
#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <csignal>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <iterator>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/run_program.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_files.h"
#include "tools/disks/disk_writer.h"

namespace zarn::test {

using Bytes = std::vector<uint8_t>;

// Words: packs well, with literals and matches.
inline Bytes text(size_t size, uint32_t seed) {
    static const char* const WORDS[] = {"marsh ", "lamp ", "heron ", "reed ", "ferry ", "toll ", "the ", "a ", "\r\n"};
    std::mt19937 random(seed);
    Bytes out;
    while (out.size() < size) {
        const std::string_view word = WORDS[random() % std::size(WORDS)];
        out.insert(out.end(), word.begin(), word.end());
    }
    out.resize(size);
    return out;
}

// Noise: does not pack at all.
inline Bytes noise(size_t size, uint32_t seed) {
    std::mt19937 random(seed);
    Bytes out(size);
    for (uint8_t& b : out) b = static_cast<uint8_t>(random());
    return out;
}

// Runs `write` in a child process with a callback for each file it writes;
// the callback raises `sig` at the `after_files`th file. How the child
// ended, or -1 when it could not be run.
inline int write_until_signal(int sig, int after_files, const std::function<void(const DiskFileWritten&)>& write) {
    const pid_t pid = fork();
    if (pid < 0) return -1;
    if (pid == 0) {
        int files = 0;
        write([&](const std::string&) {
            if (++files == after_files) raise(sig);
        });
        _exit(0);
    }
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) return -1;
    return status;
}

struct Game {
    Bytes exe, dat, fsd;
};

// A set that fits on the four disks: the sizes of the stand-in programs and
// of the game's files.
struct FittingCase {
    const char* what;
    std::array<size_t, 3> programs;
    size_t exe, dat, fsd;
    bool spans;  // the second archive fills disks 1 and 2 and goes on to disk 3
};

inline const FittingCase FITTING_CASES[] = {
    {"small game, empty zarn.fsd", {2000, 1000, 1500}, 3000, 20000, 0, false},
    // Disks 1 and 2 full to the last cluster, the rest of the second archive on disk 3.
    {"second archive over three disks", {300'000, 20'000, 60'000}, 100'000, 2'600'000, 50'000, true},
};

// The game of a case: text for the program and the sounds; noise for the
// data when it must span the disks.
inline Game fitting_game(const FittingCase& c) {
    return {text(c.exe, 1), c.spans ? noise(c.dat, 2) : text(c.dat, 2), text(c.fsd, 3)};
}

// A scratch folder for games, programs and disk sets, removed after each test.
class MkdisksTest : public ::testing::Test {
protected:
    std::filesystem::path make_game(const std::string& name, const Game& game) {
        const std::filesystem::path dir = scratch_ / name;
        std::filesystem::create_directory(dir);
        write_file(dir / "zarn.exe", game.exe);
        write_file(dir / "zarn.dat", game.dat);
        write_file(dir / "zarn.fsd", game.fsd);
        return dir;
    }

    // Three stand-ins for the host programs, of the given sizes, each with
    // bytes of its own, executable.
    std::filesystem::path make_programs(const std::string& name, const std::array<size_t, 3>& sizes) {
        const std::filesystem::path dir = scratch_ / name;
        std::filesystem::create_directory(dir);
        const char* const names[] = {"install", "expando", "splice"};
        for (size_t i = 0; i < 3; ++i) {
            write_file(dir / names[i], noise(sizes[i], 100 + static_cast<uint32_t>(i)), 0755);
        }
        return dir;
    }

    static RunResult mkdisks(const std::vector<std::string>& args) {
        std::vector<std::string> argv = {MKDISKS_PATH};
        argv.insert(argv.end(), args.begin(), args.end());
        return run_program({.argv = argv});
    }

    TempDir temp_;
    const std::filesystem::path scratch_ = temp_.path();
};

}  // namespace zarn::test
