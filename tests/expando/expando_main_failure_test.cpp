// Runs that must not end as a success: an output that cannot be written, and
// an archive whose coded stream stops long before its length; none leaves
// an output that passes for complete. And the sound case next to them: an
// archive missing only its last byte or two.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstddef>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "archive/detail/plain_decoder.h"
#include "config/access_token.h"
#include "tests/support/expando_run.h"
#include "tests/support/run_program.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_files.h"
#include "tools/packer/lzari_packer.h"

namespace zarn::test {
namespace {

const std::string TOKEN = ACCESS_TOKEN;

// `output` is the message line and empty bar for `cells`, then from 1 to
// `cells` blocks, then `tail`.
void expect_bar_then(const std::string& output, uint32_t cells, const std::string& tail) {
    const std::string start = screen_bytes(cells, 0);
    ASSERT_TRUE(output.starts_with(start)) << "output: " << testing::PrintToString(output);
    ASSERT_TRUE(output.ends_with(tail)) << "output: " << testing::PrintToString(output);
    ASSERT_GE(output.size(), start.size() + tail.size());
    std::string blocks = output.substr(start.size(), output.size() - start.size() - tail.size());
    EXPECT_GE(blocks.size(), 1u);
    EXPECT_LE(blocks.size(), cells);
    EXPECT_EQ(blocks, std::string(blocks.size(), CP437_FULL[0]));
}

// A write that fails after the bar is drawn: a file-size limit (ulimit -f)
// met while the decoder writes, or only when the last bytes are written back
// at the close. The output is named on its own line and the status is 255,
// not a death by SIGXFSZ.
TEST(Failures, FileSizeLimitIsAWriteFailureNamedAfterTheBar) {
    struct Case {
        uint32_t length;
        uint32_t cells;  // beside "zarn.exe": width 70
        const char* limit;
    };
    for (Case c : {Case{1, 1, "0"}, Case{100000, 25, "40000"}}) {
        SCOPED_TRACE("length " + std::to_string(c.length));
        TempDir dir;
        write_file(dir.at("_.QX1"), pack_archive(sample_data(c.length)));
        RunOptions options{
            .argv = {"prlimit", std::string("--fsize=") + c.limit, "--", EXPANDO_PATH, "_.QX1", "zarn.exe", TOKEN},
            .cwd = dir.path(),
            .out = Stdout::pipe,
            .merge_stderr = false};
        const RunResult run = run_program(options);
        EXPECT_EQ(run.status, 255) << run.err;
        expect_bar_then(run.out, c.cells, "\n??? zarn.exe\n");
        EXPECT_EQ(names_in(dir.path()), std::set<std::string>{"_.QX1"});
    }
}

// A failed run leaves an OUTPUT that was there byte for byte as it was, and
// nothing else beside it: a damaged stream, a file-size limit, an archive too
// short for its length field. On host paths and as DOS paths under dos alike.
TEST(Failures, AFailedRunLeavesAnEarlierOutputAsItWas) {
    const std::vector<uint8_t> archive = pack_archive(sample_data(100000));
    const std::string earlier = "the game file of an earlier install\n";
    struct Case {
        const char* what;
        std::string archive;
        const char* limit;  // prlimit --fsize, or none
        const char* named;  // after the bar, or nothing printed at all
    };
    const Case cases[] = {
        {"a stream cut to half", as_string(archive).substr(0, archive.size() / 2), nullptr, "_.QX1"},
        {"a file-size limit", as_string(archive), "40000", "zarn.exe"},
        {"an archive of 3 bytes", "\x01\x02\x03", nullptr, nullptr},
    };
    for (const bool under_dos : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (under_dos ? ", under dos" : ", on host paths"));
            TempDir dir;
            write_file(dir.at("_.QX1"), c.archive);
            write_file(dir.at("zarn.exe"), earlier);
            std::vector<std::string> argv;
            if (c.limit != nullptr) argv = {"prlimit", std::string("--fsize=") + c.limit, "--"};
            if (under_dos) argv.insert(argv.end(), {DOS_PATH, "--mount", "C=" + dir.path(), "--drive", "C", "expando"});
            else argv.push_back(EXPANDO_PATH);
            argv.insert(argv.end(), {"_.QX1", "zarn.exe", TOKEN});
            const RunResult run =
                run_program({.argv = argv, .cwd = dir.path(), .out = Stdout::pipe, .merge_stderr = false});
            EXPECT_EQ(run.status, 255) << run.err;
            if (c.named != nullptr) {
                expect_bar_then(run.out, 25, "\n??? " + std::string(c.named) + "\n");
            } else {
                EXPECT_EQ(run.out, "");
            }
            EXPECT_EQ(read_file(dir.at("zarn.exe")), earlier);
            EXPECT_EQ(names_in(dir.path()), (std::set<std::string>{"_.QX1", "zarn.exe"}));
        }
    }
}

// A rename that fails once the expansion is complete (OUTPUT became a
// directory with a file in it while expando ran) fails the run: the output
// is named after the bar, the status is 255, and no temporary is left. The
// bar goes into a pipe that is full from the start, so expando waits there,
// its temporary made, until the directory is in place.
TEST(Failures, ARenameThatFailsAtTheEndIsAFailure) {
    TempDir dir;
    write_file(dir.at("_.QX1"), pack_archive(sample_data(100000)));
    const std::string output = dir.at("zarn.exe");
    int fds[2];
    ASSERT_EQ(pipe2(fds, O_CLOEXEC), 0);
    ASSERT_EQ(fcntl(fds[1], F_SETFL, O_NONBLOCK), 0);
    size_t filled = 0;
    const std::string block(4096, '.');
    for (ssize_t n = 0; (n = write(fds[1], block.data(), block.size())) > 0;) filled += static_cast<size_t>(n);
    ASSERT_EQ(errno, EAGAIN);
    ASSERT_EQ(fcntl(fds[1], F_SETFL, 0), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        dup2(fds[1], STDOUT_FILENO);
        execl(EXPANDO_PATH, EXPANDO_PATH, dir.at("_.QX1").c_str(), output.c_str(), TOKEN.c_str(),
              static_cast<char*>(nullptr));
        _exit(127);
    }
    close(fds[1]);
    bool temporary = false;
    for (int wait = 0; wait < 1000 && !temporary; ++wait) {
        for (const std::string& name : names_in(dir.path())) temporary = temporary || name.starts_with(".expando-");
        if (!temporary) usleep(10000);
    }
    EXPECT_TRUE(temporary);
    write_file(dir.at("zarn.exe/inside"), std::string_view("kept"));
    std::string out;
    char buffer[4096];
    for (ssize_t n = 0; (n = read(fds[0], buffer, sizeof buffer)) > 0;) out.append(buffer, static_cast<size_t>(n));
    close(fds[0]);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 255) << status;
    ASSERT_GE(out.size(), filled);
    EXPECT_TRUE(out.substr(filled).ends_with("\n??? " + output + "\n")) << out.substr(filled);
    EXPECT_EQ(names_in(dir.path()), (std::set<std::string>{"_.QX1", "zarn.exe"}));
    EXPECT_EQ(read_file(dir.at("zarn.exe/inside")), "kept");
}

// SIGTERM in the middle of an expansion: the temporary
// file goes with the program, an earlier OUTPUT stays as it was.
TEST(Failures, ASignalMidwayLeavesAnEarlierOutputAsItWas) {
    // Large enough to take a while; the bar's first block says it has begun.
    const std::vector<uint8_t> archive = pack_archive(sample_data(8u << 20));
    TempDir dir;
    write_file(dir.at("_.QX1"), archive);
    write_file(dir.at("zarn.exe"), std::string_view("earlier"));
    const RunResult run =
        run_program({.argv = {"/bin/sh", "-c",
                              "\"$1\" _.QX1 zarn.exe \"$2\" > bar & pid=$!; "
                              "while ! grep -q \"$(printf '\\333')\" bar 2>/dev/null; do sleep 0.01; done; "
                              "kill -TERM $pid; wait $pid",
                              "sh", EXPANDO_PATH, TOKEN},
                     .cwd = dir.path()});
    EXPECT_EQ(run.status, 128 + SIGTERM) << run.out;
    EXPECT_EQ(read_file(dir.at("zarn.exe")), "earlier");
    EXPECT_EQ(names_in(dir.path()), (std::set<std::string>{"_.QX1", "zarn.exe", "bar"}));
}

TEST(Failures, StreamEndingLongBeforeTheLengthIsADamagedArchive) {
    constexpr uint32_t LENGTH = 50000;  // 13 cells beside "zarn.exe"
    const std::vector<uint8_t> archive = pack_archive(sample_data(LENGTH));
    struct Case {
        const char* what;
        size_t kept_bytes;
    };
    const Case cases[] = {
        {"cut to half", archive.size() / 2},
        {"cut to the length field and 10 bytes", 14},
        {"cut 100 bytes short", archive.size() - 100},
        // Short enough to pass, once, for a stream that merely ended.
        {"cut 40 bytes short", archive.size() - 40},
        {"cut 5 bytes short", archive.size() - 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        write_file(dir.at("_.QX1"),
                   std::vector<uint8_t>(archive.begin(), archive.begin() + static_cast<std::ptrdiff_t>(c.kept_bytes)));
        RunResult run = run_expando(dir.path(), {"_.QX1", "zarn.exe", TOKEN});
        EXPECT_EQ(run.status, 255);
        expect_bar_then(run.out, 13, "\n??? _.QX1\n");
    }
}

// The decoder may need up to 3 bytes past the end of the stream (they read
// as ones). An archive cut short by a byte or more still decodes while no
// symbol needs a 4th; from there on it is a damaged archive. Which cuts are
// which the plain decoder says.
TEST(Failures, ArchiveShortOfItsLastBytesDecodesUntilAFourthMissingByteIsNeeded) {
    constexpr uint32_t LENGTH = 50000;  // 13 cells beside "zarn.exe"
    const std::vector<uint8_t> data = sample_data(LENGTH, 7);
    const std::vector<uint8_t> archive = pack_archive(data);
    bool saw_sound = false;
    bool saw_damaged = false;
    for (size_t cut : {1u, 2u, 3u, 4u}) {
        SCOPED_TRACE("last " + std::to_string(cut) + " byte(s) missing");
        const std::vector<uint8_t> shorter(archive.begin(), archive.end() - static_cast<std::ptrdiff_t>(cut));
        const auto plain = plain_expand(std::span(shorter).subspan(4), LENGTH);
        TempDir dir;
        write_file(dir.at("_.QX1"), shorter);
        RunResult run = run_expando(dir.path(), {"_.QX1", "zarn.exe", TOKEN});
        if (plain.status == ExpandStatus::damaged) {
            saw_damaged = true;
            EXPECT_EQ(run.status, 255);
            expect_bar_then(run.out, 13, "\n??? _.QX1\n");
            continue;
        }
        saw_sound = true;
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.out, screen_bytes(13, 13));
        std::string output = read_file(dir.at("zarn.exe")).value_or("");
        EXPECT_EQ(output, as_string(plain.output));
        // The missing bits read as ones. Only symbols decoded with those
        // bits inside the decoder's 17-bit look-ahead can change: a few dozen
        // at most, well inside the last 2048 bytes of this data. A changed
        // last match may run up to 59 bytes past the length.
        EXPECT_GE(output.size(), LENGTH);
        EXPECT_LE(output.size(), LENGTH + 59);
        constexpr size_t SURE_PREFIX = LENGTH - 2048;
        EXPECT_EQ(output.substr(0, SURE_PREFIX), as_string(data).substr(0, SURE_PREFIX));
    }
    EXPECT_TRUE(saw_sound);
    EXPECT_TRUE(saw_damaged);
}

}  // namespace
}  // namespace zarn::test
