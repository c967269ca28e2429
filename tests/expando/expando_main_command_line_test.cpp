// expando's command line, its files and its exit statuses, run as the real
// program. Standard output is a pipe here, and the child's locale is UTF-8:
// output that is not a terminal still gets the raw code page 437 bar bytes.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <filesystem>
#include <set>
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

std::string with_first_letter_case_flipped(std::string token) {
    char& c = token[0];
    c = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : static_cast<char>(c - 'A' + 'a');
    return token;
}

struct RefusedCall {
    const char* what;
    size_t arg_count;   // arguments given before the token: 0 to 3
    std::string token;  // the third argument when arg_count is 3
};

std::vector<std::string> refused_args(const RefusedCall& call, const std::string& archive, const std::string& output) {
    std::vector<std::string> all{archive, output, call.token};
    all.resize(call.arg_count);
    return all;
}

const std::vector<RefusedCall> REFUSED_CALLS = {
    {"no arguments", 0, ""},
    {"archive only", 1, ""},
    {"archive and output, no token", 2, ""},
    {"token in other letter case", 3, with_first_letter_case_flipped(TOKEN)},
    {"token with one character more", 3, TOKEN + "0"},
    {"token with one character less", 3, TOKEN.substr(0, TOKEN.size() - 1)},
    {"token with its last character changed", 3, TOKEN.substr(0, TOKEN.size() - 1) + "x"},
    {"empty token", 3, ""},
};

TEST(CommandLine, WrongTokenOrTooFewArgumentsTouchesNoFile) {
    for (const RefusedCall& call : REFUSED_CALLS) {
        SCOPED_TRACE(call.what);
        {
            // A good archive and an existing output: the output must keep its bytes.
            TempDir dir;
            write_file(dir.at("_.QX1"), length_field(5));
            write_file(dir.at("zarn.exe"), std::string_view("old contents"));
            RunResult run = run_expando(dir.path(), refused_args(call, "_.QX1", "zarn.exe"));
            EXPECT_EQ(run.status, 255);
            EXPECT_EQ(run.out, "");
            EXPECT_EQ(read_file(dir.at("zarn.exe")), "old contents");
        }
        {
            // A missing archive: had it been opened, "??? " would be printed.
            TempDir dir;
            RunResult run = run_expando(dir.path(), refused_args(call, "_.QX1", "zarn.exe"));
            EXPECT_EQ(run.status, 255);
            EXPECT_EQ(run.out, "");
            EXPECT_FALSE(std::filesystem::exists(dir.at("zarn.exe")));
        }
    }
}

TEST(CommandLine, MissingArchiveIsNamedAndNoOutputIsCreated) {
    for (std::string archive : {"_.QX1", "gone/_.QX2"}) {
        SCOPED_TRACE(archive);
        TempDir dir;
        RunResult run = run_expando(dir.path(), {archive, "zarn.exe", TOKEN});
        EXPECT_EQ(run.status, 255);
        EXPECT_EQ(run.out, "??? " + archive + "\n");
        EXPECT_FALSE(std::filesystem::exists(dir.at("zarn.exe")));
    }
}

// A Unix socket bound at `path`: its descriptor, or -1.
int bound_socket(const std::string& path) {
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (fd < 0 || path.size() >= sizeof address.sun_path) return -1;
    path.copy(address.sun_path, path.size());
    if (bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

TEST(CommandLine, UnopenableOutputIsNamed) {
    for (std::string output : {"adir", "nodir/zarn.exe"}) {
        SCOPED_TRACE(output);
        TempDir dir;
        std::filesystem::create_directory(dir.at("adir"));
        write_file(dir.at("_.QX1"), length_field(5));
        RunResult run = run_expando(dir.path(), {"_.QX1", output, TOKEN});
        EXPECT_EQ(run.status, 255);
        EXPECT_EQ(run.out, "??? " + output + "\n");
        EXPECT_TRUE(std::filesystem::is_directory(dir.at("adir")));
        EXPECT_FALSE(std::filesystem::exists(dir.at("nodir")));
        EXPECT_EQ(read_file(dir.at("_.QX1")), length_field(5));
    }
}

TEST(CommandLine, ADirectoryAsTheArchiveIsNamedAndNoOutputIsCreated) {
    TempDir dir;
    std::filesystem::create_directory(dir.at("_.QX1"));
    RunResult run = run_expando(dir.path(), {"_.QX1", "zarn.exe", TOKEN});
    EXPECT_EQ(run.status, 255);
    EXPECT_EQ(run.out, "??? _.QX1\n");
    EXPECT_FALSE(std::filesystem::exists(dir.at("zarn.exe")));
}

TEST(CommandLine, TheArchiveItselfAsTheOutputIsRefusedAndKeepsItsBytes) {
    const std::vector<uint8_t> archive = pack_archive(sample_data(5000));
    // The same name, a hard link to it and a symbolic link to it all name
    // the one file.
    struct Case {
        const char* what;
        const char* output;
    };
    const Case cases[] = {
        {"the same name", "s.qx"},
        {"the same name through a directory", "./sub/../s.qx"},
        {"a hard link", "hard.qx"},
        {"a symbolic link", "soft.qx"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        write_file(dir.at("s.qx"), archive);
        std::filesystem::create_directory(dir.at("sub"));
        std::filesystem::create_hard_link(dir.at("s.qx"), dir.at("hard.qx"));
        std::filesystem::create_symlink("s.qx", dir.at("soft.qx"));
        RunResult run = run_expando(dir.path(), {"s.qx", c.output, TOKEN});
        EXPECT_EQ(run.status, 255);
        EXPECT_EQ(run.out, "??? " + std::string(c.output) + "\n");
        EXPECT_EQ(read_file(dir.at("s.qx")), as_string(archive));
    }
}

// Started with standard input and output closed, the output file must not
// become descriptor 1: the bar would be written into the game's file.
TEST(CommandLine, ClosedStandardStreamsKeepTheBarOutOfTheOutput) {
    const std::vector<uint8_t> data = sample_data(20000);
    TempDir dir;
    write_file(dir.at("_.QX1"), pack_archive(data));
    RunResult run = run_program({.argv = {"/bin/sh", "-c", "cd \"$1\" && exec \"$2\" _.QX1 zarn.exe \"$3\" 0<&- 1>&-",
                                          "sh", dir.path(), EXPANDO_PATH, TOKEN}});
    EXPECT_EQ(run.status, 0) << run.out;
    EXPECT_EQ(read_file(dir.at("zarn.exe")), as_string(data));
}

// Too short to hold its length field: nothing is printed, no output
// appears and an earlier one is left as it was.
TEST(CommandLine, ArchiveShorterThanItsLengthFieldLeavesNoOutput) {
    struct Case {
        size_t archive_size;
        bool output_existed;
    };
    for (Case c : {Case{0, false}, Case{1, false}, Case{2, true}, Case{3, false}, Case{3, true}}) {
        SCOPED_TRACE("archive of " + std::to_string(c.archive_size) +
                     " bytes, output existed: " + std::to_string(c.output_existed));
        TempDir dir;
        write_file(dir.at("_.QX1"), std::string(c.archive_size, '\x01'));
        if (c.output_existed) write_file(dir.at("zarn.exe"), std::string_view("old contents"));
        RunResult run = run_expando(dir.path(), {"_.QX1", "zarn.exe", TOKEN});
        EXPECT_EQ(run.status, 255);
        EXPECT_EQ(run.out, "");
        if (c.output_existed) {
            EXPECT_EQ(read_file(dir.at("zarn.exe")), "old contents");
        }
        const std::set<std::string> left =
            c.output_existed ? std::set<std::string>{"_.QX1", "zarn.exe"} : std::set<std::string>{"_.QX1"};
        EXPECT_EQ(names_in(dir.path()), left);
    }
}

// A FIFO, a socket or a device as the archive or the output is named and
// refused at once: nothing opens it in a way that waits for a writer or a
// reader, nothing is written, and the FIFO or socket is left in place. The
// output device is named through a link in the test's directory, so that a
// wrong rename replaces the link and not /dev/full; the link stays too.
TEST(CommandLine, NonFilesAsArchiveOrOutputAreRefusedWithoutWaiting) {
    const std::vector<uint8_t> archive = pack_archive(sample_data(5000));
    struct Case {
        const char* what;
        const char* archive;
        const char* output;
        const char* named;
    };
    const Case cases[] = {
        {"a FIFO as the archive", "fifo", "zarn.exe", "fifo"},
        {"a socket as the archive", "socket", "zarn.exe", "socket"},
        {"a device as the archive", "/dev/zero", "zarn.exe", "/dev/zero"},
        {"a FIFO as the output", "_.QX1", "fifo", "fifo"},
        {"a socket as the output", "_.QX1", "socket", "socket"},
        {"a device as the output", "_.QX1", "full", "full"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        write_file(dir.at("_.QX1"), archive);
        ASSERT_EQ(mkfifo(dir.at("fifo").c_str(), 0600), 0);
        const int listening = bound_socket(dir.at("socket"));
        ASSERT_GE(listening, 0);
        dir.link_to("full", "/dev/full");
        RunResult run = run_expando(dir.path(), {c.archive, c.output, TOKEN});
        close(listening);
        EXPECT_EQ(run.status, 255);
        EXPECT_EQ(run.out, "??? " + std::string(c.named) + "\n");
        EXPECT_EQ(names_in(dir.path()), (std::set<std::string>{"_.QX1", "fifo", "full", "socket"}));
        EXPECT_TRUE(std::filesystem::is_fifo(dir.at("fifo")));
        EXPECT_TRUE(std::filesystem::is_socket(dir.at("socket")));
        EXPECT_TRUE(is_link_to(dir.at("full"), "/dev/full"));
    }
}

TEST(CommandLine, LengthZeroPrintsTheMessageAndABarOfNoCells) {
    TempDir dir;
    // Bytes after the length field are never decoded.
    write_file(dir.at("_.QX1"), length_field(0) + "\x12\x34\x56");
    RunResult run = run_expando(dir.path(), {"_.QX1", "zarn.exe", TOKEN});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, "Decompress In Progress.  Please Be Patient...\n\r");
    EXPECT_EQ(read_file(dir.at("zarn.exe")), "");
}

// Streams built by hand, where every bit is known.
TEST(CommandLine, HandMadeStreamsDecodeToTheirKnownBytes) {
    struct Case {
        const char* what;
        std::string archive;
        std::vector<std::string> extra_args;
        std::string expected_output;
    };
    const std::string sixteen_zeros(16, '\0');
    const std::string sixteen_ones(16, '\xFF');
    const std::vector<Case> cases = {
        // All one bits (as the bits past the end read): each code is a literal 0.
        {"length 5, sixteen bytes of ones", length_field(5) + sixteen_ones, {}, std::string(5, '\0')},
        {"arguments after the token are ignored",
         length_field(5) + sixteen_ones,
         {"extra", "more"},
         std::string(5, '\0')},
        // All zero bits: one match of 60 bytes from the window's zero tail.
        {"length 60, sixteen zero bytes", length_field(60) + sixteen_zeros, {}, std::string(60, '\0')},
        // The match is written whole even though it runs past the length.
        {"length 3, sixteen zero bytes", length_field(3) + sixteen_zeros, {}, std::string(60, '\0')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        write_file(dir.at("_.QX1"), c.archive);
        std::vector<std::string> args{"_.QX1", "zarn.exe", TOKEN};
        args.insert(args.end(), c.extra_args.begin(), c.extra_args.end());
        RunResult run = run_expando(dir.path(), args);
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.out, screen_bytes(1, 1));
        EXPECT_EQ(read_file(dir.at("zarn.exe")), c.expected_output);
    }
}

}  // namespace
}  // namespace zarn::test
