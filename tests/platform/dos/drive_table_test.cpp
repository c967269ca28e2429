#include "platform/dos/drive_table.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "platform/dos/disk_mount.h"
#include "tests/support/drive_test_support.h"
#include "tests/support/fat_images.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_files.h"

namespace zarn::test {
namespace {

using namespace zarn::host;

// A drive mounted on A:, then a second one on C: (or on other letters).
struct SecondMount {
    std::string first;    // mounted on A:
    std::string second;   // then on C:
    std::string refusal;  // "" when C: is mounted
    char first_letter = 'A';
    char second_letter = 'C';
};

// `start` fixes the wording from its first character; `anywhere` lets a case give only the telling
// part, such as "lies inside".
enum class RefusalAt { anywhere, start };

// C: is mounted when the case has no refusal; else it stays unmounted and
// the one-line error holds the refusal (`at`: anywhere in it, or at its
// start). Each disk is mounted as one disk, whatever its folder holds (a
// folder of one image would be that image).
void expect_second_mount(const SecondMount& c, RefusalAt at) {
    DriveTable table;
    ASSERT_TRUE(add_mount(table, std::string(1, c.first_letter) + "=" + c.first, MountAs::one_disk).ok()) << c.first;
    const MountResult second = add_mount(table, std::string(1, c.second_letter) + "=" + c.second, MountAs::one_disk);
    if (c.refusal.empty()) {
        EXPECT_TRUE(second.ok()) << c.second << ": " << second.error;
        return;
    }
    EXPECT_FALSE(second.ok()) << c.second;
    if (at == RefusalAt::start) EXPECT_EQ(second.error.find(c.refusal), 0u) << c.second << ": " << second.error;
    else EXPECT_NE(second.error.find(c.refusal), std::string::npos) << c.second << ": " << second.error;
    EXPECT_EQ(second.error.find('\n'), std::string::npos);
    EXPECT_EQ(table.drive(drive_number(c.second_letter)), nullptr) << c.second;
}

TEST(DriveTableMount, BadMountsAreRefusedWithAReason) {
    TempDir dir;
    write_file(dir.at("plain.txt"), "x");
    write_file(dir.at("tiny.img"), "x");
    make_dirs(dir.at("d1"));
    const std::string d1 = dir.at("d1");
    const std::string device = dir.link_to("null", "/dev/null");
    struct Case {
        std::string mount;
        std::string reason_part;
    };
    const Case cases[] = {
        {"1=" + d1, "bad mount"},
        {"AA=" + d1, "bad mount"},
        {"A", "bad mount"},
        {"A=", "bad mount"},
        {"A:" + d1, "bad mount"},
        {"A=" + d1 + ",", "empty disk name"},
        {"A=," + d1, "empty disk name"},
        {"A=" + d1 + ",,,", "empty disk name"},
        {"A=" + dir.at("nope"), "no such directory or image: " + dir.at("nope")},
        // A file that is neither an archive nor an image says what it is;
        // one named as an image says why it is none.
        {"A=" + dir.at("plain.txt"), dir.at("plain.txt") + ": neither an archive nor a floppy image (text)"},
        {"A=" + dir.at("tiny.img"), dir.at("tiny.img") + ": too small for a boot sector (1 bytes)"},
        {"A=" + d1 + "," + dir.at("nope"), "no such directory or image: " + dir.at("nope")},
        // There, but a character device: neither kind of disk.
        {"A=" + device, "neither a directory nor an image file or block device: " + device},
    };
    for (const Case& c : cases) {
        DriveTable table;
        const MountResult mounted = add_mount(table, c.mount);
        EXPECT_FALSE(mounted.ok()) << c.mount;
        EXPECT_NE(mounted.error.find(c.reason_part), std::string::npos) << c.mount << " -> " << mounted.error;
        EXPECT_EQ(mounted.error.find('\n'), std::string::npos);
        EXPECT_EQ(table.drive(1), nullptr) << c.mount;
    }
}

// C: is mounted before A:, so picking the lowest letter as the current drive would give 1 instead
// of the expected 3.
TEST(DriveTableMount, MountsStoreCanonicalPathsAndTheFirstBecomesCurrent) {
    TempDir dir;
    make_dirs(dir.at("d1"));
    make_dirs(dir.at("d2"));
    make_dirs(dir.at("hd"));
    DriveTable table;
    const MountResult hard_disk = add_mount(table, "c=" + dir.at("hd") + "/.");
    ASSERT_TRUE(hard_disk.ok()) << hard_disk.error;
    EXPECT_EQ(hard_disk.error, "");
    const MountResult changer = add_mount(table, "A=" + dir.at("d1") + "," + dir.at("hd") + "/../d2");
    ASSERT_TRUE(changer.ok()) << changer.error;
    EXPECT_EQ(table.current_drive, 3);
    ASSERT_NE(table.drive(1), nullptr);
    // The second disk was given as "hd/../d2" and must be stored without the detour. The
    // comparison needs dir.at to give canonical paths itself.
    EXPECT_EQ(table.drive(1)->disks, (std::vector<std::string>{dir.at("d1"), dir.at("d2")}));
    EXPECT_EQ(table.drive(3)->root(), dir.at("hd"));
    // B: is in range but not mounted, while 0 and 27 lie just outside 1 to 26. drive() answers all
    // three with null.
    EXPECT_EQ(table.drive(2), nullptr);
    EXPECT_EQ(table.drive(0), nullptr);
    EXPECT_EQ(table.drive(27), nullptr);

    // d1 is already a disk of A:, so this text breaks the rule on shared directories too; the
    // expected message shows that the letter is checked first.
    const MountResult twice = add_mount(table, "C=" + dir.at("d1"));
    EXPECT_FALSE(twice.ok());
    EXPECT_EQ(twice.error, "drive C: is mounted twice");
    EXPECT_EQ(table.drive(3)->root(), dir.at("hd"));
}

TEST(DriveTableMount, DrivesMayNotShareADirectory) {
    TempDir dir;
    for (const char* d : {"all/sub", "a", "ab", "d1", "d2"}) make_dirs(dir.at(d));
    std::filesystem::create_directory_symlink(dir.at("all"), dir.at("link"));
    const std::string all = dir.at("all");
    const SecondMount cases[] = {
        {all, all, "drives A: and C: share a directory: " + all + " is the same as " + all},
        {all, all + "/sub", "drives A: and C: share a directory: " + all + "/sub lies inside " + all},
        {all + "/sub", all, "drives A: and C: share a directory: " + all + "/sub lies inside " + all},
        {all, dir.at("link"), "the same as"},                     // found through a link
        {dir.at("d1") + "," + all, all + "/sub", "lies inside"},  // a changer's other disk
        {dir.at("d1"), dir.at("d2") + "," + dir.at("d1"), "the same as"},
        {"/", all, "lies inside /"},
        {dir.at("a"), dir.at("ab"), ""},                        // a name's prefix is no parent
        {dir.at("d1") + "," + dir.at("d1"), dir.at("d2"), ""},  // one disk twice in a changer
        {dir.at("d1"), dir.at("d2") + "," + dir.at("d2"), ""},
        // The last letter and the first, either way round.
        {all, all + "/sub", "drives A: and Z: share a directory: " + all + "/sub lies inside " + all, 'Z', 'A'},
        {all + "/sub", all, "drives A: and Z: share a directory: " + all + "/sub lies inside " + all, 'A', 'Z'},
    };
    for (const SecondMount& c : cases) expect_second_mount(c, RefusalAt::anywhere);
}

// Images are only read: the same image on two drives is harmless, but one
// lying inside another drive's directory could be replaced or deleted
// through that drive.
TEST(DriveTableMount, AnImageMayBeSharedButNotLieInsideADirectory) {
    SKIP_WITHOUT_FAT_TOOLS();
    TempDir dir;
    make_dirs(dir.at("disks"));
    make_dirs(dir.at("c"));
    // The image lies in "disks", so a drive on that directory reaches it, while "c" is a neighbour
    // that does not.
    ToolImage image(dir, "disks/disk1.img");
    ASSERT_TRUE(image.format_floppy(1440));
    const std::string img = image.path();
    const std::string disks = dir.at("disks");
    // The wording does not depend on which drive holds the image: {img, disks} and {disks, img}
    // both expect A: before C: and the image before the directory.
    const SecondMount cases[] = {
        {img, img, ""},
        {img, dir.at("c") + "," + img, ""},
        {img, dir.at("c"), ""},
        {img, disks, "drives A: and C: share a directory: the image " + img + " lies inside " + disks},
        {disks, img, "drives A: and C: share a directory: the image " + img + " lies inside " + disks},
        {dir.at("c") + "," + img, disks,
         "drives A: and C: share a directory: the image " + img},  // a changer's other disk
        {img, "/", "drives A: and C: share a directory: the image " + img + " lies inside /"},
    };
    for (const SecondMount& c : cases) expect_second_mount(c, RefusalAt::start);
}

TEST(DriveTableMount, ADoubledCommaIsACommaInTheName) {
    TempDir dir;
    make_dirs(dir.at("with,comma"));
    make_dirs(dir.at("with"));
    make_dirs(dir.at("d,"));
    make_dirs(dir.at("d2"));
    DriveTable table;
    const MountResult mounted =
        add_mount(table, "A=" + dir.at("with,,comma") + "," + dir.at("d,,") + "," + dir.at("d2"));
    ASSERT_TRUE(mounted.ok()) << mounted.error;
    EXPECT_EQ(table.drive(1)->disks, (std::vector<std::string>{dir.at("with,comma"), dir.at("d,"), dir.at("d2")}));

    // A single comma separates disks: the refusal names the whole list as
    // given and says how to write a comma.
    DriveTable other;
    const std::string given = dir.at("with,comma");
    const MountResult refused = add_mount(other, "B=" + given);
    EXPECT_FALSE(refused.ok());
    EXPECT_EQ(refused.error, "no such directory or image: comma (in " + given + ": write a comma in a name as ,,)");
    EXPECT_EQ(other.drive(2), nullptr);
}

TEST(DriveTableMount, LimitsOfADriveAndOfTheTable) {
    TempDir dir;
    make_dirs(dir.at("d"));
    const std::string long_name(200, 'x');
    make_dirs(dir.at(long_name));
    const auto changer = [](const std::string& disk, size_t count) {
        std::string mount = "A=" + disk;
        for (size_t i = 1; i < count; ++i) mount += "," + disk;
        return mount;
    };
    DriveTable most;
    const MountResult thousand = add_mount(most, changer(dir.at("d"), MAX_DISKS_A_DRIVE));
    ASSERT_TRUE(thousand.ok()) << thousand.error;
    const std::optional<DriveTable> back = decode_drive_table(encode_drive_table(most));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->drive(1)->disks.size(), MAX_DISKS_A_DRIVE);

    DriveTable table;
    const MountResult one_more = add_mount(table, changer(dir.at("d"), MAX_DISKS_A_DRIVE + 1));
    EXPECT_FALSE(one_more.ok());
    EXPECT_EQ(one_more.error, "drive A: is given 1001 disks; a drive holds at most 1000");
    EXPECT_EQ(table.drive(1), nullptr);

    // Each disk's path is in the table: 600 paths of 200-odd bytes do not fit.
    const MountResult too_long = add_mount(table, changer(dir.at(long_name), 600));
    EXPECT_FALSE(too_long.ok());
    EXPECT_TRUE(too_long.error.starts_with("drive A: too many or too long disk paths (")) << too_long.error;
    EXPECT_TRUE(too_long.error.ends_with(" bytes, at most 102,400)")) << too_long.error;
    EXPECT_EQ(table.drive(1), nullptr);
    // The table a program gets, with room for every drive's current
    // directory, stays below what Linux passes in one environment entry.
    EXPECT_LT(std::string(DRIVE_TABLE_VARIABLE).size() + 1 + MAX_DRIVE_TABLE_BYTES + 1, 131072u - 26 * 1000);
}

// A folder of disk folders is as many disks as it holds: 1,000 mount, one
// more does not.
TEST(DriveTableMount, AFolderOfAThousandDisksMountsAndOneMoreDoesNot) {
    TempDir dir;
    for (int n = 1; n <= static_cast<int>(MAX_DISKS_A_DRIVE); ++n) make_dirs(dir.at("set/disk" + std::to_string(n)));
    DriveTable table;
    const MountResult thousand = add_mount(table, "A=" + dir.at("set"));
    ASSERT_TRUE(thousand.ok()) << thousand.error;
    ASSERT_NE(table.drive(1), nullptr);
    EXPECT_EQ(table.drive(1)->disks.size(), MAX_DISKS_A_DRIVE);
    EXPECT_EQ(table.drive(1)->disks.back(), dir.at("set/disk1000"));

    make_dirs(dir.at("set/disk1001"));
    DriveTable other;
    const MountResult one_more = add_mount(other, "A=" + dir.at("set"));
    EXPECT_FALSE(one_more.ok());
    EXPECT_EQ(one_more.error, "drive A: is given 1001 disks; a drive holds at most 1000");
    EXPECT_EQ(other.drive(1), nullptr);
}

// A table of exactly MAX_DRIVE_TABLE_BYTES mounts; one byte more does not.
// The size is met by renaming one disk's folder (its inode, and so its
// figures in the table, stay the same) after a changer of a long-named
// folder brings the table to within a name's length of the limit.
TEST(DriveTableMount, ATableOfExactlyTheByteLimitMountsAndOneByteMoreDoesNot) {
    TempDir dir;
    const std::string filler = dir.at(std::string(150, 'f'));
    make_dirs(filler);
    make_dirs(dir.at("t"));
    const auto mount = [&](size_t copies, const std::string& last) {
        std::string list = "A=" + filler;
        for (size_t i = 1; i < copies; ++i) list += "," + filler;
        DriveTable table;
        const MountResult r = add_mount(table, list + "," + last);
        return std::make_pair(r, r.ok() ? encode_drive_table(table).size() : 0);
    };
    const size_t one = mount(1, dir.at("t")).second;
    const size_t each = mount(2, dir.at("t")).second - one;
    ASSERT_GT(one, 0u);
    ASSERT_GT(each, 0u);
    const size_t copies = 1 + (MAX_DRIVE_TABLE_BYTES - one) / each;
    const size_t short_by = MAX_DRIVE_TABLE_BYTES - mount(copies, dir.at("t")).second;
    ASSERT_LT(short_by, each);
    const std::string exact = dir.at("t" + std::string(short_by, 'x'));
    std::filesystem::rename(dir.at("t"), exact);
    const auto [at_limit, size] = mount(copies, exact);
    EXPECT_TRUE(at_limit.ok()) << at_limit.error;
    EXPECT_EQ(size, MAX_DRIVE_TABLE_BYTES);

    const std::string longer = exact + "x";
    std::filesystem::rename(exact, longer);
    const MountResult past = mount(copies, longer).first;
    EXPECT_FALSE(past.ok());
    EXPECT_EQ(past.error, "drive A: too many or too long disk paths (102,401 bytes, at most 102,400)");
}

TEST(DriveTableSwap, ChangerWrapsRoundAndReturnsToTheRoot) {
    TempDir dir;
    for (const char* d : {"d1", "d2", "d3", "hd"}) make_dirs(dir.at(d));
    DriveTable table = make_table({{'A', {dir.at("d1"), dir.at("d2"), dir.at("d3")}}, {'C', {dir.at("hd")}}});
    // A directory on the first disk need not exist on the next one, so the swap below has to clear
    // this.
    table.drive(1)->current_dir = "SUB";
    // swap_disk returns the index of the new disk, counted from 0, so three disks give 1, 2 and
    // then 0 again.
    EXPECT_EQ(swap_disk(table, 1), 1);
    EXPECT_EQ(table.drive(1)->root(), dir.at("d2"));
    EXPECT_EQ(table.drive(1)->current_dir, "");
    EXPECT_EQ(swap_disk(table, 1), 2);
    EXPECT_EQ(swap_disk(table, 1), 0);
    EXPECT_EQ(table.drive(1)->root(), dir.at("d1"));

    table.drive(3)->current_dir = "GAMES";
    // Failure is -1 because 0 is a good answer, the first disk. As no disk changed, the current
    // directory stays too.
    EXPECT_EQ(swap_disk(table, 3), -1);  // one disk: nothing to change
    EXPECT_EQ(table.drive(3)->current_dir, "GAMES");
    EXPECT_EQ(swap_disk(table, 2), -1);  // not mounted
}

TEST(DriveTableSwap, FirstChangerIsTheLowestLetterWithSeveralDisks) {
    TempDir dir;
    for (const char* d : {"d1", "d2", "d3", "d4", "hd"}) make_dirs(dir.at(d));
    // 0 can mean "none" because drive numbers start at 1.
    EXPECT_EQ(first_changer(make_table({{'C', {dir.at("hd")}}})), 0);
    // B: is given last, after the changer E:, so the answer 2 shows that the letter decides and
    // not the order given. C: has one disk and does not count.
    EXPECT_EQ(first_changer(make_table(
                  {{'C', {dir.at("hd")}}, {'E', {dir.at("d1"), dir.at("d2")}}, {'B', {dir.at("d3"), dir.at("d4")}}})),
              2);
}

// A table whose names hold every character the encoding must carry.
DriveTable awkward_table(const TempDir& dir) {
    const std::string odd = dir.at("a;b=c:1,2|x 9:");
    make_dirs(odd);
    make_dirs(dir.at("line\nbreak"));
    make_dirs(dir.at("hd"));
    DriveTable table;
    table.drives[0].disks = {odd, dir.at("line\nbreak")};
    table.drives[0].identities = {{1, 2}, {UINT64_MAX, UINT64_MAX}};
    table.drives[0].disk_in_drive = 1;
    table.drives[0].current_dir = "Sub Dir\\semi;colon";
    table.drives[25].disks = {dir.at("hd")};
    table.drives[25].identities = {{2049, 0}};
    table.drives[25].current_dir = "GAMES\\ZARN";
    table.current_drive = 26;
    return table;
}

TEST(DriveTableEncoding, RoundTripsEveryField) {
    TempDir dir;
    const DriveTable table = awkward_table(dir);
    const std::optional<DriveTable> back = decode_drive_table(encode_drive_table(table));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->current_drive, 26);
    for (int number = 1; number <= DRIVE_COUNT; ++number) {
        EXPECT_EQ(back->entry(number).disks, table.entry(number).disks) << number;
        EXPECT_EQ(back->entry(number).disk_in_drive, table.entry(number).disk_in_drive) << number;
        EXPECT_TRUE(back->entry(number).identities == table.entry(number).identities) << number;
        EXPECT_EQ(back->entry(number).current_dir, table.entry(number).current_dir) << number;
    }
    const std::optional<DriveTable> empty_back = decode_drive_table(encode_drive_table(DriveTable{}));
    ASSERT_TRUE(empty_back);
    EXPECT_EQ(empty_back->current_drive, 0);
    for (int number = 1; number <= DRIVE_COUNT; ++number) EXPECT_EQ(empty_back->drive(number), nullptr);
}

TEST(DriveTableEncoding, EveryCutOrDamageIsRefused) {
    TempDir dir;
    const std::string text = encode_drive_table(awkward_table(dir));
    const auto refused = [](const std::string& damaged) { return !decode_drive_table(damaged).has_value(); };
    // No proper prefix decodes: lengths and separators are checked, and the
    // current drive (Z, the last) must be there.
    for (size_t cut = 0; cut < text.size(); ++cut) EXPECT_TRUE(refused(text.substr(0, cut))) << "cut at " << cut;
    const std::string hd = dir.at("hd");
    const std::string name = std::to_string(hd.size()) + ":" + hd;
    const std::string l = name + "@2049.77";  // the disk and what it was when mounted
    const std::string damaged[] = {
        "",
        "ZD1;C;C0,1," + l + ",0:;",                            // an older version
        "ZD3;C;C0,1," + l + ",0:;",                            // unknown version
        "ZD2;C;C0,1," + name + ",0:;",                         // no identity
        "ZD2;C;C0,1," + name + "@2049,0:;",                    // half an identity
        "ZD2;C;C0,1," + name + "@x.1,0:;",                     // not a number
        "ZD2;C;C0,1," + name + "@18446744073709551616.1,0:;",  // past 64 bits
        "ZD2;B;C0,1," + l + ",0:;",                            // current drive not mounted
        "ZD2;-;C0,1," + l + ",0:;",                            // drives but none current
        "ZD2;C;C1,1," + l + ",0:;",                            // disk index past the disks
        "ZD2;C;C0,0,0:;",                                      // a drive with no disk
        "ZD2;C;C0,1,4:hd/x,0:;",                               // a relative directory
        "ZD2;C;C0,1," + l + ",2:..;",                          // ".." in the current directory
        "ZD2;C;C0,1," + l + ",4:\\GAM;",                       // a leading backslash
        "ZD2;C;C0,1," + l + ",3:A/B;",                         // a host separator
        "ZD2;C;C0,1," + l + ",0:;C0,1," + l + ",0:;",          // a letter twice
        "ZD2;D;D0,1," + l + ",0:;C0,1," + l + ",0:;",          // letters out of order
        "ZD2;C;C00,1," + l + ",0:;",                           // leading zero
        "ZD2;C;C0,1," + l + ",0:;junk",
        "ZD2;C;c0,1," + l + ",0:;",  // lower-case letter
    };
    for (const std::string& d : damaged) EXPECT_TRUE(refused(d)) << d;
    const std::optional<DriveTable> good = decode_drive_table("ZD2;C;C0,1," + l + ",0:;");
    ASSERT_TRUE(good);
    EXPECT_EQ(good->current_drive, 3);
    EXPECT_TRUE(good->drive(3)->root_identity() == (FileIdentity{2049, 77}));
    EXPECT_EQ(good->drive(3)->root(), hd);
}

TEST(DriveTableEnvironment, SetThenLoad) {
    TempDir dir;
    make_dirs(dir.at("hd"));
    DriveTable table = make_table({{'C', {dir.at("hd")}}});
    table.drive(3)->current_dir = "X";
    // The 1 makes setenv replace a value inherited from outside. The environment belongs to the
    // whole process, so the variable is removed again at the end.
    setenv(DRIVE_TABLE_VARIABLE, encode_drive_table(table).c_str(), 1);
    const std::optional<DriveTable> back = load_from_environment();
    ASSERT_TRUE(back);
    EXPECT_EQ(back->drive(3)->current_dir, "X");
    setenv(DRIVE_TABLE_VARIABLE, "nonsense", 1);
    EXPECT_FALSE(load_from_environment());
    unsetenv(DRIVE_TABLE_VARIABLE);
    EXPECT_FALSE(load_from_environment());
}

TEST(DriveTableEnvironment, ChildEnvironmentHoldsTheTableOnce) {
    DriveTable table;
    // Set directly, so "/hd" need not exist, as it would have to for add_mount.
    table.drives[2].disks = {"/hd"};
    table.current_drive = 3;
    // The variable's name is spelled out here, so a change to DRIVE_TABLE_VARIABLE makes this test
    // fail.
    const std::string entry = "ZARN_DRIVES=" + encode_drive_table(table);
    struct Case {
        std::vector<const char*> base;
        std::vector<std::string> expected;
    };
    // An entry is dropped only when it starts with the exact name followed by "=". The rest keep
    // their order, and the new entry goes last.
    const Case cases[] = {
        {{}, {entry}},
        {{"PATH=/bin", "HOME=/h"}, {"PATH=/bin", "HOME=/h", entry}},
        {{"PATH=/bin", "ZARN_DRIVES=old", "HOME=/h"}, {"PATH=/bin", "HOME=/h", entry}},  // replaced
        {{"ZARN_DRIVES=a", "ZARN_DRIVES=b"}, {entry}},                                   // once
        {{"ZARN_DRIVES=", "X=1"}, {"X=1", entry}},
        {{"ZARN_DRIVESX=1", "ZARN_DRIVES", "zarn_drives=x"},  // other names
         {"ZARN_DRIVESX=1", "ZARN_DRIVES", "zarn_drives=x", entry}},
    };
    for (const Case& c : cases) {
        std::vector<const char*> base = c.base;
        // The list ends with a null pointer, as environ does; the case itself is const, hence the
        // copy.
        base.push_back(nullptr);
        EXPECT_EQ(environment_with_table(base.data(), table), c.expected) << c.base.size() << " entries";
    }
}

}  // namespace
}  // namespace zarn::test
