// Which shared libraries the programs load, as the dynamic loader itself
// reports them (LD_DEBUG=libs, one trace file a process, in the test's own
// folder): a whole install from folders or from floppy images (dos,
// install, command, expando and splice), and expando on host paths, never
// load libarchive. An install from a zip does load it, in dos and in the
// programs that read the zip, and only there: the traces see a library
// loaded at run time, so a trace without it means something.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "config/access_token.h"
#include "tests/support/demo_install.h"
#include "tests/support/run_program.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_archives.h"
#include "tests/support/test_files.h"

namespace zarn::test {
namespace {

namespace fs = std::filesystem;

const fs::path DEMO_DISKS = DEMO_DISKS_DIR;
const fs::path DEMO_GAME = DEMO_GAME_DIR;
const fs::path DEMO_IMAGES = DEMO_IMAGES_DIR;
const std::string DOS = DOS_PATH;
const std::string EXPANDO = EXPANDO_PATH;

// What one trace file tells of its process: the programs it ran (their
// base names; more than one when it replaced itself by exec) and whether it
// looked for libarchive at any time, at start or by dlopen.
struct Trace {
    std::set<std::string> programs;
    bool libarchive = false;
};

std::vector<Trace> traces_in(const fs::path& dir) {
    std::vector<Trace> traces;
    for (const fs::directory_entry& file : fs::directory_iterator(dir)) {
        Trace trace;
        std::istringstream lines(read_file(file.path()).value_or(""));
        for (std::string line; std::getline(lines, line);) {
            constexpr std::string_view PROGRAM = "initialize program: ";
            if (const size_t at = line.find(PROGRAM); at != std::string::npos)
                trace.programs.insert(fs::path(line.substr(at + PROGRAM.size())).filename().string());
            if (line.find("find library=libarchive") != std::string::npos) trace.libarchive = true;
        }
        traces.push_back(std::move(trace));
    }
    return traces;
}

// The options that trace every process started with them into `dir`.
std::vector<std::string> tracing_into(const fs::path& dir) {
    fs::create_directories(dir);
    return {"LD_DEBUG=libs", "LD_DEBUG_OUTPUT=" + (dir / "ld").string()};
}

class LibraryLoading : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(fs::is_regular_file(DEMO_DISKS / "disk1" / "_.QX1")) << "no demo disks in " << DEMO_DISKS;
    }

    fs::path at(const std::string& relative) const { return fs::path(temp_.at(relative)); }

    // The demo game installed headless from drive A (`disks`, as --mount
    // takes it) into a fresh drive C, every process traced into `traces`.
    void install_traced(const std::string& disks, const fs::path& traces) const {
        const fs::path c = at("c" + traces.filename().string());
        fs::create_directories(c);
        const RunResult r =
            run_program({.argv = {"timeout", "30", DOS, "--headless", "--auto-swap", "--keys", "xcZARN{Enter}yxxx",
                                  "--mount", "A=" + disks, "--mount", "C=" + c.string(), "--drive", "A", "install"},
                         .env = tracing_into(traces),
                         .merge_stderr = false});
        ASSERT_EQ(r.status, 0) << r.err;
        expect_game_installed_in(c / "ZARN", DEMO_GAME);
    }

    TempDir temp_;
};

TEST_F(LibraryLoading, AnInstallFromFoldersOrImagesNeverLoadsLibarchive) {
    copy_demo_disks(DEMO_DISKS, at("set"));
    std::string images;
    for (int disk = 1; disk <= 4; ++disk)
        images += (disk > 1 ? "," : "") + (DEMO_IMAGES / ("disk" + std::to_string(disk) + ".img")).string();
    struct Case {
        const char* name;
        std::string disks;
    };
    for (const Case& c : {Case{"folders", temp_.at("set")}, Case{"images", images}}) {
        SCOPED_TRACE(c.name);
        const fs::path traces = at(std::string("traces-") + c.name);
        install_traced(c.disks, traces);
        std::set<std::string> ran;
        for (const Trace& trace : traces_in(traces)) {
            ran.insert(trace.programs.begin(), trace.programs.end());
            EXPECT_FALSE(trace.libarchive) << ::testing::PrintToString(trace.programs) << " loaded libarchive";
        }
        // Every program of the system took part, each traced.
        for (const char* program : {"dos", "install", "command", "expando", "splice"})
            EXPECT_EQ(ran.count(program), 1u) << program << " is not among " << ::testing::PrintToString(ran);
    }
}

TEST_F(LibraryLoading, ExpandoOnHostPathsNeverLoadsLibarchive) {
    const fs::path traces = at("traces");
    const RunResult r =
        run_program({.argv = {EXPANDO, README_QX, temp_.at("readme.txt"), ACCESS_TOKEN}, .env = tracing_into(traces)});
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_TRUE(read_file(at("readme.txt")) == read_file(README_TXT));
    const std::vector<Trace> all = traces_in(traces);
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0].programs, std::set<std::string>{"expando"});
    EXPECT_FALSE(all[0].libarchive);
}

TEST_F(LibraryLoading, AnInstallFromAZipLoadsLibarchiveWhereTheZipIsRead) {
    if (!have_archivers()) GTEST_SKIP() << NO_ARCHIVERS;
    copy_demo_disks(DEMO_DISKS, at("set"));
    ASSERT_TRUE(make_archive("zip", temp_.at("set"), temp_.at("set.zip")));
    const fs::path traces = at("traces-zip");
    install_traced(temp_.at("set.zip"), traces);
    std::set<std::string> loading;
    for (const Trace& trace : traces_in(traces))
        if (trace.libarchive) loading.insert(trace.programs.begin(), trace.programs.end());
    // dos mounts the zip, and command copies the pieces from it; expando,
    // with the zip as its drive A too, reads only what was copied to C, and
    // so never loads the library.
    EXPECT_EQ(loading.count("dos"), 1u) << ::testing::PrintToString(loading);
    EXPECT_EQ(loading.count("command"), 1u) << ::testing::PrintToString(loading);
    EXPECT_EQ(loading.count("expando"), 0u) << ::testing::PrintToString(loading);
}

}  // namespace
}  // namespace zarn::test
