// The demo game: the same bytes on every run, shaped like the files it
// stands for, and big enough that its second archive spans three disks
// while every disk still fits a floppy.
#include "tools/demo_game/demo_game.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <numeric>
#include <string>

#include "base/byte_order.h"
#include "tools/disks/disk_layout.h"

namespace zarn::test {
namespace {

namespace fs = std::filesystem;

TEST(DemoGame, FilesAreTheSameOnEveryRunAndDifferFromEachOther) {
    std::array<std::vector<uint8_t>, 3> files;
    for (size_t i = 0; i < files.size(); ++i) {
        files[i] = zarn::demo_game_file(i);
        EXPECT_TRUE(zarn::demo_game_file(i) == files[i]) << zarn::DEMO_GAME_FILES[i];
    }
    EXPECT_TRUE(files[0] != files[1] && files[1] != files[2] && files[0] != files[2]);
}

TEST(DemoGame, FilesHaveTheShapesOfAProgramDataAndSounds) {
    const std::vector<uint8_t> exe = zarn::demo_program();
    const std::vector<uint8_t> dat = zarn::demo_data();
    const std::vector<uint8_t> fsd = zarn::demo_sounds();

    // An MZ header whose page count and last-page bytes give the file size.
    ASSERT_GT(exe.size(), 64u);
    EXPECT_EQ(exe[0], 'M');
    EXPECT_EQ(exe[1], 'Z');
    EXPECT_EQ(load_le16(&exe[2]), exe.size() % 512);
    EXPECT_EQ(load_le16(&exe[4]), (exe.size() + 511) / 512);
    EXPECT_EQ(load_le16(&exe[0x18]), 0x1Cu);
    // The header's paragraphs just hold the relocation table.
    const uint32_t header = load_le16(&exe[8]) * 16u;
    const uint32_t table_end = 0x1Cu + 4u * load_le16(&exe[6]);
    EXPECT_GE(header, table_end);
    EXPECT_LT(header, table_end + 16);
    // The code begins with a function's frame: push bp; mov bp, sp.
    EXPECT_EQ(exe[header], 0x55);
    EXPECT_EQ(exe[header + 1], 0x8B);
    EXPECT_EQ(exe[header + 2], 0xEC);

    // Resource files with their tables.
    EXPECT_EQ(std::string(dat.begin(), dat.begin() + 4), "ZDAT");
    EXPECT_EQ(std::string(fsd.begin(), fsd.begin() + 4), "ZFSD");
    const uint32_t samples = load_le32(&fsd[4]);
    ASSERT_GT(samples, 0u);
    uint64_t sample_bytes = 0;
    for (uint32_t i = 0; i < samples; ++i) {
        const uint32_t start = load_le32(&fsd[8 + 12 * i]);
        const uint32_t length = load_le32(&fsd[12 + 12 * i]);
        EXPECT_EQ(start, 8 + 12 * 128 + sample_bytes) << "sample " << i;
        sample_bytes += length;
    }
    EXPECT_EQ(8 + 12 * 128 + sample_bytes, fsd.size());

    // zarn.dat the biggest; a few MiB in all.
    EXPECT_GT(dat.size(), exe.size());
    EXPECT_GT(dat.size(), fsd.size());
    const size_t total = exe.size() + dat.size() + fsd.size();
    EXPECT_GE(total, 3u << 20);
    EXPECT_LE(total, 8u << 20);
}

// The demo disks the build made: each fits a floppy, disk 2 is full, and
// the second archive goes on to disk 3.
TEST(DemoGame, DemoDisksFitAndTheSecondArchiveSpansThreeDisks) {
    const fs::path disks = DEMO_DISKS_DIR;
    ASSERT_TRUE(fs::is_directory(disks / "disk1")) << disks;
    for (int disk = 1; disk <= zarn::DISK_COUNT; ++disk) {
        uint64_t room = 0;
        for (const fs::directory_entry& entry : fs::directory_iterator(disks / ("disk" + std::to_string(disk))))
            room += zarn::disk_room(entry.file_size());
        EXPECT_LE(room, zarn::DISK_ROOM_BYTES) << "disk " << disk;
    }
    EXPECT_EQ(fs::file_size(disks / "disk2" / "_.0XB"), zarn::DISK_ROOM_BYTES);
    EXPECT_GE(fs::file_size(disks / "disk3" / "_.0XC"), 100'000u);
}

}  // namespace
}  // namespace zarn::test
