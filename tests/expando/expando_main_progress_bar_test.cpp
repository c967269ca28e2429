// The progress bar as the program draws it: how many cells a length and an
// output name give, that the blocks fill exactly those cells, and which
// bytes the bar is made of on a pipe and on a terminal.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "config/access_token.h"
#include "tests/support/expando_run.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_files.h"
#include "tools/packer/lzari_packer.h"

namespace zarn::test {
namespace {

const std::string TOKEN = ACCESS_TOKEN;
constexpr uint32_t UNIT_70 = 70 * 4096;  // one bar's worth of steps beside "zarn.exe"

struct BarCase {
    uint32_t length;
    uint32_t cells;
};

TEST(ProgressBar, StepsBesideZarnExeFillEveryCellAndDecodeTheInput) {
    const BarCase cases[] = {
        {1, 1}, {4096, 1}, {4097, 2}, {UNIT_70, 70}, {UNIT_70 + 1, 36}, {2 * UNIT_70 + 1, 47},
    };
    for (BarCase c : cases) {
        SCOPED_TRACE("length " + std::to_string(c.length));
        TempDir dir;
        std::vector<uint8_t> data = sample_data(c.length, c.length);
        write_file(dir.at("_.QX1"), pack_archive(data));
        RunResult run = run_expando(dir.path(), {"_.QX1", "zarn.exe", TOKEN});
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.out, screen_bytes(c.cells, c.cells));
        EXPECT_EQ(read_file(dir.at("zarn.exe")), as_string(data));
    }
}

TEST(ProgressBar, LongOutputNamesLeaveAtLeastThreeCellsOrWhatIsLeft) {
    // 20480 bytes: five steps of 4096 for a one-cell bar, three cells of 8192
    // for a three-cell bar.
    constexpr uint32_t LENGTH = 5 * 4096;
    struct NameCase {
        size_t name_length;
        uint32_t cells;
    };
    for (NameCase c : {NameCase{80, 3}, NameCase{79, 3}, NameCase{78, 3}, NameCase{77, 1}}) {
        SCOPED_TRACE("output name of " + std::to_string(c.name_length) + " characters");
        TempDir dir;
        std::vector<uint8_t> data = sample_data(LENGTH);
        write_file(dir.at("_.QX1"), pack_archive(data));
        std::string name(c.name_length, 'n');
        RunResult run = run_expando(dir.path(), {"_.QX1", name, TOKEN});
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.out, screen_bytes(c.cells, c.cells));
        EXPECT_EQ(read_file(dir.at(name)), as_string(data));
    }
}

TEST(ProgressBar, TerminalGetsUtf8GlyphsOnlyInAUtf8Locale) {
    struct LocaleCase {
        std::vector<std::string> env;
        bool utf8;
    };
    const LocaleCase cases[] = {
        {{"LC_ALL=C.UTF-8"}, true},
        {{"LANG=C.UTF-8"}, true},
        {{"LC_CTYPE=C.utf8", "LANG=C"}, true},
        {{"LC_ALL=C"}, false},
        {{"LC_ALL=C", "LANG=C.UTF-8"}, false},
        {{}, false},
    };
    constexpr uint32_t LENGTH = 3 * 4096;  // three cells beside "zarn.exe"
    for (const LocaleCase& c : cases) {
        std::string env_text;
        for (const std::string& e : c.env) env_text += e + " ";
        SCOPED_TRACE("terminal with " + env_text);
        TempDir dir;
        std::vector<uint8_t> data = sample_data(LENGTH);
        write_file(dir.at("_.QX1"), pack_archive(data));
        RunResult run = run_expando(dir.path(), {"_.QX1", "zarn.exe", TOKEN}, Stdout::terminal, c.env);
        EXPECT_EQ(run.status, 0);
        std::string expected = c.utf8 ? screen_bytes(3, 3, UTF8_EMPTY, UTF8_FULL) : screen_bytes(3, 3);
        EXPECT_EQ(run.out, expected);
        EXPECT_EQ(read_file(dir.at("zarn.exe")), as_string(data));
    }
}

}  // namespace
}  // namespace zarn::test
