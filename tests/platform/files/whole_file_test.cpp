#include "platform/files/whole_file.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/files/posix_files.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_files.h"

namespace zarn::test {
namespace {

using namespace zarn::host;

std::vector<uint8_t> bytes_of(std::string_view text) { return {text.begin(), text.end()}; }

TEST(WholeFile, ReplacesTheFinalFileOnlyWhenFinished) {
    TempDir dir;
    write_file(dir.at("out"), std::string_view("earlier"));
    WholeFile file(host_place(dir.at("out")), ".t-");
    ASSERT_EQ(file.start(), 0);
    ASSERT_EQ(file.write(bytes_of("new ")), 0);
    ASSERT_NE(file.stream(), nullptr);
    ASSERT_EQ(std::fputs("bytes", file.stream()), 1);
    // Until the end the final name holds the earlier file, and the new one
    // lies beside it under the temporary name.
    EXPECT_EQ(read_file(dir.at("out")), "earlier");
    const std::set<std::string> meanwhile = names_in(dir.path());
    ASSERT_EQ(meanwhile.size(), 2u);
    EXPECT_TRUE(meanwhile.begin()->starts_with(".t-")) << *meanwhile.begin();
    EXPECT_EQ(meanwhile.begin()->size(), 9u);
    EXPECT_EQ(file.finish(), 0);
    EXPECT_EQ(read_file(dir.at("out")), "new bytes");
    EXPECT_EQ(names_in(dir.path()), std::set<std::string>{"out"});
}

// What was put through the stream comes before what is written after it:
// the stream is flushed first.
TEST(WholeFile, StreamBytesComeBeforeALaterWrite) {
    TempDir dir;
    WholeFile file(host_place(dir.at("out")), ".t-");
    ASSERT_EQ(file.start(), 0);
    ASSERT_NE(file.stream(), nullptr);
    ASSERT_EQ(std::fputs("a", file.stream()), 1);
    ASSERT_EQ(file.write(bytes_of("b")), 0);
    ASSERT_EQ(std::fputs("c", file.stream()), 1);
    ASSERT_EQ(file.write_at(0, bytes_of("A")), 0);
    EXPECT_EQ(file.finish(), 0);
    EXPECT_EQ(read_file(dir.at("out")), "Abc");
}

// A second start while a file is open makes nothing: one temporary, and
// the file finishes as it began.
TEST(WholeFile, ASecondStartIsRefusedAndMakesNoSecondTemporary) {
    TempDir dir;
    WholeFile file(host_place(dir.at("out")), ".t-");
    ASSERT_EQ(file.start(), 0);
    ASSERT_EQ(file.write(bytes_of("first")), 0);
    EXPECT_EQ(file.start(), EBUSY);
    EXPECT_EQ(names_in(dir.path()).size(), 1u);
    EXPECT_EQ(file.finish(), 0);
    EXPECT_EQ(read_file(dir.at("out")), "first");
    EXPECT_EQ(names_in(dir.path()), std::set<std::string>{"out"});
}

// A temporary is always a new file: a name that is taken, by a file or by
// a link, is refused, and what has it is left alone.
TEST(WholeFile, ATemporaryNameThatIsTakenIsRefused) {
    TempDir dir;
    write_file(dir.at("taken"), std::string_view("someone's"));
    const std::string link = dir.link_to("link", dir.at("target"));
    for (const char* name : {"taken", "link"}) {
        SCOPED_TRACE(name);
        std::unique_ptr<WholeFilePlace> place = host_place(dir.at("out"));
        EXPECT_EQ(place->create_temporary(name).error, EEXIST);
    }
    EXPECT_EQ(read_file(dir.at("taken")), "someone's");
    EXPECT_FALSE(exists(dir.at("target")));
    EXPECT_TRUE(is_link_to(link, dir.at("target")));
}

// A rename that fails (the final name became a directory with something in
// it after the start) fails the finish and takes the temporary away.
TEST(WholeFile, AFailedRenameLeavesNoTemporary) {
    TempDir dir;
    WholeFile file(host_place(dir.at("out")), ".t-");
    ASSERT_EQ(file.start(), 0);
    ASSERT_EQ(file.write(bytes_of("bytes")), 0);
    write_file(dir.at("out/inside"), std::string_view("kept"));
    EXPECT_NE(file.finish(), 0);
    EXPECT_EQ(names_in(dir.path()), std::set<std::string>{"out"});
    EXPECT_EQ(read_file(dir.at("out/inside")), "kept");
}

// Abandoned, or destroyed unfinished, the temporary goes and the final
// name keeps what it had, or stays free.
TEST(WholeFile, AnUnfinishedFileLeavesTheFinalNameAsItWas) {
    for (const bool existed : {false, true}) {
        for (const bool abandoned : {false, true}) {
            SCOPED_TRACE(std::string(existed ? "earlier file" : "no earlier file") +
                         (abandoned ? ", abandoned" : ", destroyed"));
            TempDir dir;
            if (existed) write_file(dir.at("out"), std::string_view("earlier"));
            {
                WholeFile file(host_place(dir.at("out")), ".t-");
                ASSERT_EQ(file.start(), 0);
                ASSERT_EQ(file.write(bytes_of("half")), 0);
                if (abandoned) file.abandon();
            }
            if (existed) {
                EXPECT_EQ(read_file(dir.at("out")), "earlier");
            }
            EXPECT_EQ(names_in(dir.path()), existed ? std::set<std::string>{"out"} : std::set<std::string>{});
        }
    }
}

// A final name that is no regular file is refused before anything is made,
// and a FIFO there is never opened: nothing waits for a reader. The device
// is named through a link in the test's directory, so that a wrong rename
// replaces the link and not /dev/null.
TEST(WholeFile, AFinalNameThatIsNoRegularFileIsRefused) {
    TempDir dir;
    std::filesystem::create_directory(dir.at("dir"));
    const std::string device = dir.link_to("null", "/dev/null");
    ASSERT_EQ(mkfifo(dir.at("fifo").c_str(), 0600), 0);
    write_file(dir.at("file"), std::string_view("a file"));
    struct Case {
        std::string final_name;
        int error;
    };
    const Case cases[] = {
        {dir.at("dir"), EISDIR},         {dir.at("fifo"), EACCES},      {device, EACCES},
        {dir.at("missing/out"), ENOENT}, {dir.at("file/out"), ENOTDIR},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.final_name);
        EXPECT_EQ(write_whole_file(c.final_name, bytes_of("x"), ".t-"), c.error);
        EXPECT_EQ(names_in(dir.path()), (std::set<std::string>{"dir", "fifo", "file", "null"}));
    }
    EXPECT_TRUE(std::filesystem::is_empty(dir.at("dir")));
    EXPECT_TRUE(is_link_to(device, "/dev/null"));
}

// The mode given is the file's, whatever the umask; without one, the umask's.
TEST(WholeFile, PermissionBitsAreTheModeGivenOrTheUmasks) {
    TempDir dir;
    const mode_t before = umask(027);
    EXPECT_EQ(write_whole_file(dir.at("exact"), bytes_of("x"), ".t-", 0604), 0);
    EXPECT_EQ(write_whole_file(dir.at("masked"), bytes_of("x"), ".t-"), 0);
    // Only permission bits: no set-user-ID, set-group-ID or sticky bit.
    EXPECT_EQ(write_whole_file(dir.at("special"), bytes_of("x"), ".t-", 07755), 0);
    umask(before);
    struct stat st {};
    ASSERT_EQ(stat(dir.at("exact").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0604u);
    ASSERT_EQ(stat(dir.at("masked").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    ASSERT_EQ(stat(dir.at("special").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0755u);
}

// A write past a file-size limit fails with EFBIG (SIGXFSZ ignored) and
// leaves nothing; in a child, as the limit is the process's.
TEST(WholeFile, AFailedWriteLeavesNothing) {
    TempDir dir;
    write_file(dir.at("out"), std::string_view("earlier"));
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{100, 100};
        setrlimit(RLIMIT_FSIZE, &limit);
        _exit(write_whole_file(dir.at("out"), std::vector<uint8_t>(1000, 'x'), ".t-") == EFBIG ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(read_file(dir.at("out")), "earlier");
    EXPECT_EQ(names_in(dir.path()), std::set<std::string>{"out"});
}

// SIGTERM while a file is written whole inside a folder that is itself
// removed on a signal: the file's temporary goes first, then the folder,
// which is empty by then; the program ends by the signal.
TEST(WholeFile, ASignalRemovesTheTemporaryBeforeTheFoldersAroundIt) {
    TempDir dir;
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const std::string folder = dir.at("folder");
        if (mkdir(folder.c_str(), 0755) != 0) _exit(1);
        if (!remove_on_signal(std::span<const std::string>(&folder, 1))) _exit(1);
        WholeFile file(host_place(folder + "/out"), ".t-");
        if (file.start() != 0 || file.write(bytes_of("half")) != 0) _exit(1);
        raise(SIGTERM);
        _exit(2);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
    EXPECT_TRUE(std::filesystem::is_empty(dir.path())) << testing::PrintToString(names_in(dir.path()));
}

}  // namespace
}  // namespace zarn::test
