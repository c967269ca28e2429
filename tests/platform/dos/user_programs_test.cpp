/*
 * Checks how a user names a host program to run under a DOS name, and how the resulting list
 * survives its passage through an environment variable. One test feeds options to
 * parse_user_program against real files in a temporary folder; the other sends a list through
 * encode_user_programs and back through decode_user_programs, then tries values the decoder must
 * refuse.
 */
#include "platform/dos/user_programs.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "tests/support/temp_dir.h"
#include "tests/support/test_files.h"

namespace zarn::test {
namespace {

using namespace zarn::host;

// NAME=HOSTPATH: a DOS name without extension, and an executable file whose
// path is made absolute, symbolic links resolved.
TEST(UserPrograms, TheOptionNamesAnExecutableFile) {
    TempDir dir;
    write_file(dir.at("tools/probe"), "#!/bin/true\n", 0755);
    // Without an execute bit this is refused, though it is a regular file; the folder itself is
    // refused too, although folders normally carry execute bits.
    write_file(dir.at("tools/plain"), "data", 0644);
    ASSERT_EQ(symlink(dir.at("tools/probe").c_str(), dir.at("link").c_str()), 0);
    struct Case {
        std::string option;
        std::string host_path;  // "" when refused
        const char* says;       // in the error when refused
    };
    // Results are compared with this path as text, so the temporary folder's own path must contain
    // no symbolic link, or resolving it would give another spelling.
    const std::string probe = dir.at("tools/probe");
    const Case cases[] = {
        {"DOS_PROBE=" + probe, probe, ""},
        {"x=" + dir.at("tools/../tools/probe"), probe, ""},
        {"x=" + dir.at("link"), probe, ""},
        {"x=" + dir.at("tools/plain"), "", "not an executable file"},
        {"x=" + dir.at("tools"), "", "not an executable file"},
        {"x=" + dir.at("nope"), "", "No such file"},
        {"x=", "", "no host program given"},
        {"PROBE.EXE=" + probe, "", "no DOS program name"},
        {"A:PROBE=" + probe, "", "no DOS program name"},
        {"SUB\\PROBE=" + probe, "", "no DOS program name"},
        {"=" + probe, "", "no DOS program name"},
        {"TWO WORDS=" + probe, "", "no DOS program name"},
        {probe, "", "NAME=HOSTPATH"},
        {"PROBE", "", "NAME=HOSTPATH"},
    };
    for (const Case& c : cases) {
        const Result<UserProgram> r = parse_user_program(c.option);
        // An empty host_path marks a refusal. Such a row needs a phrase in says, as find("") would
        // succeed on any error.
        if (c.host_path.empty()) {
            EXPECT_FALSE(r.ok()) << c.option;
            EXPECT_NE(r.error.find(c.says), std::string::npos) << c.option << ": " << r.error;
        } else {
            ASSERT_TRUE(r.ok()) << c.option << ": " << r.error;
            EXPECT_EQ(r.value.host_path, c.host_path) << c.option;
        }
    }
}

// The list goes through the environment whole, any bytes in its paths; a
// value it did not write gives nothing.
TEST(UserPrograms, TheEnvironmentValueRoundTripsAndRefusesDamage) {
    // The first path holds '=', ';', ':' and digits, which a decoder splitting on punctuation
    // would cut in the wrong place.
    const std::vector<UserProgram> programs = {{"PROBE", "/opt/a=b;c:12"}, {"install", "/x"}};
    const std::optional<std::vector<UserProgram>> back = decode_user_programs(encode_user_programs(programs));
    ASSERT_TRUE(back);
    ASSERT_EQ(back->size(), 2u);
    for (size_t i = 0; i < programs.size(); ++i) {
        EXPECT_EQ((*back)[i].name, programs[i].name);
        EXPECT_EQ((*back)[i].host_path, programs[i].host_path);
    }
    // An empty value is a list of no programs, distinct from the missing optional that means
    // damage.
    EXPECT_TRUE(decode_user_programs("") && decode_user_programs("")->empty());
    // Near misses of a counted path: 4 claims more than the three bytes of /ab, 2 leaves its b
    // over, and 02 has a leading zero. Others lack the colon, give a relative path or a bad name,
    // or overflow the count.
    for (const char* damaged : {"PROBE", "PROBE=", "PROBE=4:/ab", "PROBE=2:/ab", "PROBE=02:/a", "PROBE=2/a",
                                "PROBE=1:a", "A.B=2:/a", "=2:/a", "PROBE=99999999999999999999:/a"})
        EXPECT_FALSE(decode_user_programs(damaged)) << damaged;
}

}  // namespace
}  // namespace zarn::test
