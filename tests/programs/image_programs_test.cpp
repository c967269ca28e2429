// dos, command and splice run as programs over FAT images made by mkfs.fat
// and mtools: reading from an image, refusing to write it, and the damaged
// images that dos refuses at mount or that make a copy fail.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/dos/drive_table.h"
#include "tests/support/drive_test_support.h"
#include "tests/support/fat_images.h"
#include "tests/support/run_program.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_files.h"

namespace zarn::test {
namespace {

using namespace zarn::host;

// A: a 1.44M image holding FILE.BIN (ten clusters), the first piece of a
// split archive and SUB\INNER.BIN; C: a host directory with C:\ZARN current.
class ImagePrograms : public ::testing::Test {
protected:
    void SetUp() override {
        SKIP_WITHOUT_FAT_TOOLS();
        ASSERT_TRUE(image.format(1440));
        ASSERT_TRUE(image.copy_in("FILE.BIN", file));
        ASSERT_TRUE(image.copy_in("_.0XA", piece));
        ASSERT_TRUE(image.make_dir("SUB"));
        ASSERT_TRUE(image.copy_in("SUB/INNER.BIN", pattern(100, 3)));
        make_dirs(dir.at("c/ZARN"));
        write_file(dir.at("c/HOST.TXT"), "host");
        const auto bytes = read_file(image.path());
        ASSERT_TRUE(bytes);
        made.assign(bytes->begin(), bytes->end());
    }
    DriveTable table() {
        DriveTable t = make_table({{'C', {dir.at("c")}}, {'A', {image.path()}}});
        t.drive(3)->current_dir = "ZARN";
        return t;
    }
    std::vector<std::string> env() {
        return {std::string(DRIVE_TABLE_VARIABLE) + "=" + encode_drive_table(table()),
                "COMSPEC=" + bin_dir() + "/command"};
    }
    RunResult command(const std::string& line) {
        return run_program({.argv = {bin_dir() + "/command", "/c", line}, .env = env()});
    }
    RunResult splice(const std::string& archive, const std::string& piece_name) {
        return run_program({.argv = {bin_dir() + "/splice", archive, piece_name}, .env = env(), .merge_stderr = false});
    }
    void expect_image_unchanged() { EXPECT_TRUE(read_file(image.path()) == text_of(made)) << "the image changed"; }

    TempDir dir;
    ToolImage image{dir, "disk1.img"};
    const std::vector<uint8_t> file = pattern(5000, 1);
    const std::vector<uint8_t> piece = pattern(3000, 2);
    std::vector<uint8_t> made;
};

TEST_F(ImagePrograms, CommandCopiesFromTheImageAndNotOntoIt) {
    struct stat st {};
    ASSERT_EQ(stat(image.path().c_str(), &st), 0);
    const RunResult in = command("copy A:FILE.BIN");
    EXPECT_EQ(in.status, 0);
    EXPECT_EQ(in.out, "        1 file(s) copied\n");
    EXPECT_EQ(read_file(dir.at("c/ZARN/FILE.BIN")), text_of(file));
    const RunResult onto = command("copy C:\\HOST.TXT A:\\");
    EXPECT_EQ(onto.status, 1);
    EXPECT_EQ(onto.out, "Write protect error writing drive A\n        0 file(s) copied\n");
    expect_image_unchanged();
    struct stat after {};
    ASSERT_EQ(stat(image.path().c_str(), &after), 0);
    EXPECT_EQ(after.st_mtim.tv_sec, st.st_mtim.tv_sec);
    EXPECT_EQ(after.st_mtim.tv_nsec, st.st_mtim.tv_nsec);
}

TEST_F(ImagePrograms, SpliceReadsItsPieceFromTheImage) {
    const RunResult r = splice("_.QX2", "A:_.0XA");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(read_file(dir.at("c/ZARN/_.QX2")), text_of(piece));
    const RunResult onto = splice("A:_.QX2", "C:\\HOST.TXT");
    EXPECT_EQ(onto.status, 1);
    EXPECT_EQ(onto.err, "splice: write protect error writing drive A - A:_.QX2\n");
    expect_image_unchanged();
}

// Damage to the image: refused by dos at mount, with one line and status 2;
// or found when a file is read, making the copy fail with nothing left on C.
TEST_F(ImagePrograms, DamagedImages) {
    const uint16_t start = first_cluster(made, "FILE    BIN");
    const uint16_t sub = first_cluster(made, "SUB        ");
    const std::size_t entry = entry_at(made, FLOPPY_ROOT_AT, "FILE    BIN");
    struct Case {
        const char* what;
        std::function<void(std::vector<uint8_t>&)> damage;
        std::string says;                   // for dos; "" when it mounts
        std::string source = "A:FILE.BIN";  // what is copied
    };
    const Case cases[] = {
        {"truncated before its data area", [](auto& i) { i.resize(FLOPPY_DATA_AT - 512); }, "disk.img: "},
        {"random bytes", [](auto& i) { i = pattern(i.size(), 9); }, "disk.img: "},
        {"zero sector size", [](auto& i) { put16(i, 11, 0); }, "disk.img: "},
        {"looping chain", [&](auto& i) { set_fat12(i, start + 5u, start + 2u); }, ""},
        {"size beyond its chain", [&](auto& i) { put32(i, entry + 28, 5000 + 512); }, ""},
        {"start cluster out of range", [&](auto& i) { put16(i, entry + 26, 2849); }, ""},
        {"its last cluster marked free", [&](auto& i) { set_fat12(i, start + 9u, 0); }, ""},
        {"looping directory",
         [&](auto& i) {
             // No end mark in its only cluster, and the cluster after it is itself.
             for (std::size_t e = cluster_at(sub); e < cluster_at(sub) + 512; e += 32) {
                 if (i[e] == 0) i[e] = 0xE5;
             }
             set_fat12(i, sub, sub);
         },
         "", "A:SUB\\NOTHERE.BIN"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir here;
        std::vector<uint8_t> bytes = made;
        c.damage(bytes);
        write_file(here.at("disk.img"), bytes);
        make_dirs(here.at("c"));
        write_file(here.at("d/COMMAND.COM"), "MZ", 0644);  // the interpreter beside dos stands in
        const RunResult dos = run_program(
            {.argv = {bin_dir() + "/dos", "--mount", "A=disk.img", "--mount", "C=" + here.at("c"), "--mount",
                      "D=" + here.at("d"), "--drive", "D", "command", "/c", "copy " + c.source + " C:\\"},
             .cwd = here.path(),
             .merge_stderr = false});
        if (!c.says.empty()) {
            EXPECT_EQ(dos.status, 2);
            EXPECT_TRUE(dos.err.starts_with("dos: " + c.says)) << dos.err;
            EXPECT_EQ(dos.err.find('\n'), dos.err.size() - 1) << dos.err;
            EXPECT_EQ(dos.out, "");
        } else {
            EXPECT_EQ(dos.status, 1) << dos.out << dos.err;
            EXPECT_EQ(dos.out, "Data error reading drive A\n        0 file(s) copied\n");
        }
        EXPECT_TRUE(list_dir(here.at("c")).empty());
        EXPECT_TRUE(read_file(here.at("disk.img")) == text_of(bytes));
    }
}

// A block device holding the volume (a USB floppy drive) mounts like an
// image file, its size taken from the device: here a read-only loop device
// over the image, where the machine allows one.
TEST_F(ImagePrograms, BlockDeviceMountsLikeAnImage) {
    const std::string losetup = find_tool("losetup");
    if (losetup.empty()) GTEST_SKIP() << "needs losetup";
    const RunResult attached =
        run_program({.argv = {losetup, "-r", "-f", "--show", image.path()}, .merge_stderr = false});
    if (attached.status != 0 || attached.out.empty())
        GTEST_SKIP() << "no loop device on this machine: " << attached.err;
    const std::string device = attached.out.substr(0, attached.out.find('\n'));
    write_file(dir.at("d/COMMAND.COM"), "MZ", 0644);
    const RunResult dos =
        run_program({.argv = {bin_dir() + "/dos", "--mount", "A=" + device, "--mount", "C=" + dir.at("c"), "--mount",
                              "D=" + dir.at("d"), "--drive", "D", "command", "/c", "copy A:FILE.BIN C:\\ZARN"},
                     .merge_stderr = false});
    const RunResult onto =
        run_program({.argv = {bin_dir() + "/dos", "--mount", "A=" + device, "--mount", "D=" + dir.at("d"), "--drive",
                              "D", "command", "/c", "copy D:COMMAND.COM A:\\"},
                     .merge_stderr = false});
    run_program({.argv = {losetup, "-d", device}});
    EXPECT_EQ(dos.status, 0) << dos.out << dos.err;
    EXPECT_EQ(read_file(dir.at("c/ZARN/FILE.BIN")), text_of(file));
    EXPECT_EQ(onto.status, 1);
    EXPECT_EQ(onto.out, "Write protect error writing drive A\n        0 file(s) copied\n");
    expect_image_unchanged();
}

}  // namespace
}  // namespace zarn::test
