#include "platform/files/beneath.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"
#include "tests/support/test_files.h"

namespace zarn::host {
// How the test names show the method.
void PrintTo(BeneathMethod method, std::ostream* out) { *out << (method == BeneathMethod::kernel ? "kernel" : "walk"); }
}  // namespace zarn::host

namespace zarn::test {
namespace {

using namespace zarn::host;

// A root with links that stay beneath it, links that leave it (absolute, or
// climbing above it, even to come back down), a dangling link and a loop;
// outside/ beside it holds what no open beneath the root may reach.
class Beneath : public ::testing::TestWithParam<BeneathMethod> {
protected:
    void SetUp() override {
        set_beneath_method(GetParam());
        write_file(dir.at("root/a/file.txt"), "A");
        write_file(dir.at("root/b/x.txt"), "X");
        write_file(dir.at("outside/secret"), "S");
        link("../b", "root/a/inlink");
        link("../a/file.txt", "root/a/stay");
        link(dir.at("outside"), "root/abslink");
        link("../outside", "root/up");
        link("../../outside", "root/a/up2");
        link("../root/a/file.txt", "root/updown");
        link("nowhere", "root/dangling");
        link("loop2", "root/loop1");
        link("loop1", "root/loop2");
        root = open(dir.at("root").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ASSERT_GE(root, 0);
    }
    void TearDown() override {
        if (root >= 0) close(root);
        set_beneath_method(BeneathMethod::kernel);
    }
    void link(const std::string& target, const std::string& name) {
        ASSERT_EQ(symlink(target.c_str(), dir.at(name).c_str()), 0) << name;
    }

    // What the open gave: the file's bytes, "<dir>", or "errno N".
    std::string opened(const std::string& path, int flags, mode_t mode = 0600) {
        const HostResult<int> fd = open_beneath(root, path, flags, mode);
        if (!fd.ok()) return "errno " + std::to_string(fd.error);
        struct stat st {};
        fstat(fd.value, &st);
        std::string out = S_ISDIR(st.st_mode) ? "<dir>" : "";
        char buffer[64];
        if (!S_ISDIR(st.st_mode) && (flags & O_ACCMODE) == O_RDONLY && (flags & O_PATH) == 0) {
            const ssize_t got = read(fd.value, buffer, sizeof buffer);
            if (got > 0) out.assign(buffer, static_cast<size_t>(got));
        }
        close(fd.value);
        return out;
    }

    TempDir dir;
    int root = -1;
};

std::string error(int code) { return "errno " + std::to_string(code); }

TEST_P(Beneath, FollowsLinksOnlyWhileTheyStayBeneathTheRoot) {
    struct Case {
        const char* path;
        int flags;
        std::string expected;
    };
    const Case cases[] = {
        {"a/file.txt", O_RDONLY, "A"},
        {"a/inlink/x.txt", O_RDONLY, "X"},  // a link to a folder beneath
        {"a/stay", O_RDONLY, "A"},          // ".." that stays beneath
        {"a/../a/file.txt", O_RDONLY, "A"},
        {"", O_RDONLY | O_DIRECTORY, "<dir>"},
        {"a/inlink", O_PATH | O_DIRECTORY, "<dir>"},
        {"abslink/secret", O_RDONLY, error(EXDEV)},  // absolute
        {"abslink", O_PATH, error(EXDEV)},
        {"up/secret", O_RDONLY, error(EXDEV)},  // climbing out
        {"a/up2/secret", O_RDONLY, error(EXDEV)},
        {"updown", O_RDONLY, error(EXDEV)},  // out, then back down: refused all the same
        {"../outside/secret", O_RDONLY, error(EXDEV)},
        {"loop1", O_RDONLY, error(ELOOP)},
        {"dangling", O_RDONLY, error(ENOENT)},
        {"a/file.txt/x", O_RDONLY, error(ENOTDIR)},
        {"a/missing/x", O_RDONLY, error(ENOENT)},
        {"a/stay", O_RDONLY | O_NOFOLLOW, error(ELOOP)},  // the last name is not followed when asked
        {"up/new", O_WRONLY | O_CREAT, error(EXDEV)},     // nothing made outside
        {"abslink/new", O_WRONLY | O_CREAT | O_EXCL, error(EXDEV)},
        {"a/stay", O_WRONLY | O_CREAT | O_EXCL, error(EEXIST)},  // a link is something of that name
        {"up", O_WRONLY | O_CREAT | O_EXCL, error(EEXIST)},
    };
    for (const Case& c : cases) EXPECT_EQ(opened(c.path, c.flags), c.expected) << c.path << " flags " << c.flags;
    EXPECT_EQ(list_dir(dir.at("outside")), std::vector<std::string>{"secret"});
    EXPECT_EQ(read_file(dir.at("outside/secret")), "S");
}

TEST_P(Beneath, CreatesBeneathTheRootOnly) {
    EXPECT_EQ(opened("a/new.txt", O_WRONLY | O_CREAT | O_EXCL), "");
    EXPECT_TRUE(read_file(dir.at("root/a/new.txt")).has_value());
    // A dangling link that stays beneath makes its target, as open does.
    EXPECT_EQ(opened("dangling", O_WRONLY | O_CREAT), "");
    EXPECT_TRUE(read_file(dir.at("root/nowhere")).has_value());
    EXPECT_EQ(list_dir(dir.at("outside")), std::vector<std::string>{"secret"});
}

TEST_P(Beneath, TheParentOfAPathIsOpenedBeneathTheRoot) {
    const HostResult<ParentAndName> parent = open_parent_beneath(root, "a/inlink/x.txt");
    ASSERT_TRUE(parent.ok());
    EXPECT_EQ(parent.value.name, "x.txt");
    struct stat st {};
    EXPECT_EQ(fstatat(parent.value.parent, "x.txt", &st, 0), 0);
    close(parent.value.parent);
    EXPECT_EQ(open_parent_beneath(root, "up/secret").error, EXDEV);
    const HostResult<ParentAndName> top = open_parent_beneath(root, "file");
    ASSERT_TRUE(top.ok());
    EXPECT_EQ(top.value.name, "file");
    EXPECT_EQ(fstatat(top.value.parent, "a", &st, 0), 0);
    close(top.value.parent);
}

INSTANTIATE_TEST_SUITE_P(EachMethod, Beneath, ::testing::Values(BeneathMethod::kernel, BeneathMethod::walk),
                         [](const ::testing::TestParamInfo<BeneathMethod>& method) {
                             return method.param == BeneathMethod::kernel ? std::string("Kernel") : std::string("Walk");
                         });

}  // namespace
}  // namespace zarn::test
