// FAT images made by the real tools (mkfs.fat from dosfstools, mcopy, mmd,
// mdel, mattrib and mdir from mtools), read back through FatVolume; then the
// same images damaged byte by byte.
#include "platform/dos/fat_volume.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "platform/files/posix_files.h"
#include "tests/support/fat_images.h"
#include "tests/support/run_program.h"
#include "tests/support/temp_dir.h"

namespace zarn::test {
namespace {

using namespace zarn::host;

// For images that are expected to mount; tests of refused mounts call open_fat_image or mount_fat
// themselves. It uses EXPECT because the fatal ASSERT macros only work in functions that return
// void. The volume is moved out of the local mount, so the caller owns it.
FatVolume mount_ok(const std::string& path) {
    FatMount mount = open_fat_image(path);
    EXPECT_EQ(mount.status, FatStatus::ok) << mount.error;
    if (!mount.volume) ADD_FAILURE() << "no volume";
    return std::move(*mount.volume);
}

// Keeps the listing's order, so a comparison with an expected vector also checks the order of the
// directory slots. Each name is copied into a string and may outlive the listing.
std::vector<std::string> names(const FatListing& listing) {
    std::vector<std::string> out;
    for (const FatEntry& e : listing.entries) out.emplace_back(e.name_view());
    return out;
}

// The whole file in reads of `chunk` bytes, as a copy would read it; fails
// the test when a read fails.
std::vector<uint8_t> read_all(const FatVolume& volume, const FatEntry& file, std::size_t chunk) {
    // The bytes gathered so far are also the offset of the next read. The end is a successful read
    // of no bytes: a 1,000-byte file in chunks of 777 takes reads of 777, 223 and 0. Only r.count
    // bytes are appended, since the rest of the buffer may still hold the previous read.
    std::vector<uint8_t> out;
    std::vector<uint8_t> buffer(chunk);
    for (;;) {
        const FatRead r = volume.read(file, out.size(), buffer);
        EXPECT_EQ(r.status, FatStatus::ok) << file.name << " at " << out.size();
        if (r.status != FatStatus::ok || r.count == 0) return out;
        out.insert(out.end(), buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(r.count));
    }
}

// A format to ask of mkfs.fat and the geometry that must come back. For 1.44M the cluster count
// follows from 2,880 sectors less 1 boot sector, 18 of FATs and 14 of root directory (224 entries
// of 32 bytes), which leaves 2,847 clusters of one sector.
struct Format {
    const char* what;
    unsigned size_kb;
    std::vector<std::string> options;
    FatType type;
    uint8_t sectors_per_cluster;
    uint16_t root_entries;
    uint32_t cluster_count;
};

const std::vector<Format>& formats() {
    // The floppies stay below the 4,085 clusters at which FAT16 begins, and the last row with its
    // 8,167 lies above it, so both entry widths are tested. Its option asks for FAT16 outright
    // instead of leaving the choice to mkfs.fat.
    static const std::vector<Format> all = {
        {"720K floppy", 720, {}, FatType::fat12, 2, 112, 713},
        {"1.44M floppy", 1440, {}, FatType::fat12, 1, 224, 2847},
        {"2.88M floppy", 2880, {}, FatType::fat12, 2, 224, 2863},
        {"16 MiB FAT16", 16384, {"-F", "16"}, FatType::fat16, 4, 512, 8167},
    };
    return all;
}

// Checks the geometry against the table and the free space against a second witness, mtools. On an
// empty volume each cluster must be free, because a FAT12 or FAT16 root directory lies before the
// clusters and uses none of them.
TEST(FatVolume, GeometryOfFreshlyFormattedImages) {
    SKIP_WITHOUT_FAT_TOOLS();
    for (const Format& f : formats()) {
        SCOPED_TRACE(f.what);
        TempDir dir;
        ToolImage image(dir);
        ASSERT_TRUE(image.format(f.size_kb, f.options));
        const FatVolume volume = mount_ok(image.path());
        const FatGeometry& g = volume.geometry();
        EXPECT_EQ(g.type, f.type);
        EXPECT_EQ(g.bytes_per_sector, 512);
        EXPECT_EQ(g.sectors_per_cluster, f.sectors_per_cluster);
        EXPECT_EQ(g.root_entries, f.root_entries);
        // Sectors are 512 bytes, so a KiB is two of them: 1,440 KiB gives 2,880.
        EXPECT_EQ(g.total_sectors, f.size_kb * 2);
        EXPECT_EQ(g.cluster_count, f.cluster_count);
        const FatSpace space = volume.free_space();
        EXPECT_EQ(space.total_clusters, f.cluster_count);
        EXPECT_EQ(space.free_clusters, f.cluster_count);
        // Widened before the multiplication, so the byte count is worked out in 64 bits and
        // compares directly with what mdir reports.
        EXPECT_EQ(int64_t{space.free_clusters} * g.cluster_bytes(), image.mdir_free_bytes());
        EXPECT_TRUE(volume.list(FatVolume::root()).entries.empty());
    }
}

// A 1.44M disk as an install disk has it, with the extras that the listing
// must leave out or show as DOS would.
class FloppyTree : public testing::Test {
protected:
    // The order of these steps is part of the tests, which expect root entries in the order they
    // were made and index them by number. GONE.DAT is removed only after EMPTY is made, so no
    // later file can take over its slot and a deleted entry stays in the middle of the directory.
    void SetUp() override {
        // GTEST_SKIP returns from SetUp and keeps the test body from running, so the tests of this
        // fixture need no check for the tools. A failed ASSERT below stops the body in the same
        // way.
        if (!have_fat_tools()) GTEST_SKIP() << "needs mkfs.fat (dosfstools) and mtools";
        // The label takes the first root slot and pushes README.TXT to the second, the place where
        // NamesAsTheEntrySpellsThem patches it.
        ASSERT_TRUE(image.format(1440, {"-n", "INSTALL1"}));
        ASSERT_TRUE(image.copy_in("README.TXT", pattern(1000, 1)));
        ASSERT_TRUE(image.copy_in("Long File Name.txt", pattern(10, 2)));
        ASSERT_TRUE(image.copy_in("lower.txt", pattern(20, 3)));
        ASSERT_TRUE(image.copy_in("GONE.DAT", pattern(30, 4)));
        ASSERT_TRUE(image.make_dir("SUB"));
        ASSERT_TRUE(image.copy_in("SUB/INNER.DAT", pattern(3000, 5)));
        ASSERT_TRUE(image.make_dir("SUB/DEEP"));
        ASSERT_TRUE(image.copy_in("SUB/DEEP/X.BIN", pattern(1, 6)));
        ASSERT_TRUE(image.copy_in("EMPTY", {}));
        ASSERT_TRUE(image.remove("GONE.DAT"));
        ASSERT_TRUE(image.make_read_only("README.TXT"));
    }

    // Must stay declared before the image, whose initialiser uses it: members are built in the
    // order of declaration and destroyed in reverse.
    TempDir dir;
    ToolImage image{dir};
};

TEST_F(FloppyTree, RootListsShortNamesOnly) {
    const FatVolume volume = mount_ok(image.path());
    const FatListing root = volume.list(FatVolume::root());
    ASSERT_EQ(root.status, FatStatus::ok);
    // No label, no long-name pieces, no deleted GONE.DAT.
    EXPECT_EQ(names(root), (std::vector<std::string>{"README.TXT", "LONGFI~1.TXT", "LOWER.TXT", "SUB", "EMPTY"}));
    // Fatal, unlike the comparison above, because the lines below index entries 0 to 4.
    ASSERT_EQ(root.entries.size(), 5u);
    const FatEntry& readme = root.entries[0];
    EXPECT_TRUE(readme.is_read_only());
    EXPECT_FALSE(readme.is_directory());
    EXPECT_EQ(readme.size, 1000u);
    // Data clusters are numbered from 2, so a file with content can't start lower.
    EXPECT_GE(readme.first_cluster, 2);
    EXPECT_NE(readme.date, 0);
    EXPECT_TRUE(root.entries[3].is_directory());
    EXPECT_FALSE(root.entries[1].is_read_only());
    EXPECT_EQ(root.entries[4].size, 0u);
    // An empty file owns no cluster, and its entry holds 0 as the start. The same 0 with a size
    // above zero is a broken chain, as the damage test expects.
    EXPECT_EQ(root.entries[4].first_cluster, 0);
}

// A subdirectory on disk begins with entries for itself and its parent; the listing must drop
// both, or a walk down the tree would never end.
TEST_F(FloppyTree, SubdirectoriesListWithoutDotEntries) {
    const FatVolume volume = mount_ok(image.path());
    const FatLookup sub = volume.find({"SUB"});
    ASSERT_EQ(sub.status, FatStatus::ok);
    const FatListing listing = volume.list(sub.entry);
    ASSERT_EQ(listing.status, FatStatus::ok);
    EXPECT_EQ(names(listing), (std::vector<std::string>{"INNER.DAT", "DEEP"}));
    // An entry out of one listing is enough to list the next level, without a path. The at()
    // throws if DEEP is missing, since the EXPECT before it does not stop the test.
    const FatListing deep = volume.list(listing.entries.at(1));
    ASSERT_EQ(deep.status, FatStatus::ok);
    EXPECT_EQ(names(deep), std::vector<std::string>{"X.BIN"});
}

// A path is looked up one name at a time from the root, and an empty path is the root itself, with
// an empty name. A missing name gives not_found, but going on past a file gives not_directory,
// whatever the next name is. The extension belongs to the name, so README does not match
// README.TXT.
TEST_F(FloppyTree, PathsResolveWithoutRegardToCase) {
    const FatVolume volume = mount_ok(image.path());
    struct Case {
        std::vector<std::string_view> path;
        FatStatus status;
        std::string_view name;
    };
    const Case cases[] = {
        {{}, FatStatus::ok, ""},
        {{"readme.txt"}, FatStatus::ok, "README.TXT"},
        {{"Sub", "Inner.Dat"}, FatStatus::ok, "INNER.DAT"},
        {{"SUB", "DEEP", "x.bin"}, FatStatus::ok, "X.BIN"},
        {{"longfi~1.txt"}, FatStatus::ok, "LONGFI~1.TXT"},
        {{"Long File Name.txt"}, FatStatus::not_found, ""},  // DOS sees the short name only
        {{"GONE.DAT"}, FatStatus::not_found, ""},
        {{"SUB", "NOPE"}, FatStatus::not_found, ""},
        {{"README"}, FatStatus::not_found, ""},
        {{"README.TXT", "X"}, FatStatus::not_directory, ""},
        {{"SUB", "INNER.DAT", "X"}, FatStatus::not_directory, ""},
    };
    for (const Case& c : cases) {
        const FatLookup found = volume.find(c.path);
        // Taking back() of an empty vector is undefined, so the root case needs a label of its
        // own.
        const std::string joined = c.path.empty() ? "<root>" : std::string(c.path.back());
        EXPECT_EQ(found.status, c.status) << joined;
        if (c.status == FatStatus::ok) {
            EXPECT_EQ(found.entry.name_view(), c.name) << joined;
        }
    }
    uint8_t byte = 0;
    // One byte of buffer is enough, because the read has to be refused for the kind of entry and
    // not for its length. The next line is the mirror case, listing a file.
    EXPECT_EQ(volume.read(volume.find({"SUB"}).entry, 0, {&byte, 1}).status, FatStatus::is_directory);
    EXPECT_EQ(volume.list(volume.find({"README.TXT"}).entry).status, FatStatus::not_directory);
}

// Names as the directory entry spells them: 0x05 first stands for 0xE5,
// small letters stay, and bytes no DOS name may hold make no entry.
TEST_F(FloppyTree, NamesAsTheEntrySpellsThem) {
    const auto read = read_whole_file(image.path());
    ASSERT_TRUE(read.ok());
    const std::vector<uint8_t>* made = &read.value;
    // The root directory starts at sector 19, after one boot sector and two FATs of nine; the 32
    // more bytes skip the label's entry. That makes offset 9,760.
    const std::size_t readme = 19 * 512 + 32;
    // If the tools ever lay out the root differently, the test stops here instead of patching some
    // other entry.
    ASSERT_EQ(std::string(made->begin() + readme, made->begin() + readme + 11), "README  TXT");
    struct Case {
        // Eight bytes of name and three of extension, padded with spaces and without a dot.
        std::string_view raw;     // 11 bytes
        std::string_view listed;  // "" for none
    };
    // The literals are split after \x05, \xE5 and \x01 because a hex escape takes in each hex
    // digit that follows, and the E, A and D of EADME are such digits. Padding at the end of the
    // name is dropped but a space inside it stays, so "RE ADME TXT" lists as "RE ADME.TXT".
    const Case cases[] = {
        {"\x05"
         "EADME  TXT",
         "\xE5"
         "EADME.TXT"},
        {"readme  txt", "readme.txt"},
        {"RE ADME TXT", "RE ADME.TXT"},
        {"NOEXT      ", "NOEXT"},
        {"../../X    ", ""},
        {"A/B     TXT", ""},
        {"A\\B     TXT", ""},
        {"A.B     TXT", ""},
        {"README  T?T", ""},
        {"\x01"
         "EADME  TXT",
         ""},
        {"        TXT", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.raw));
        // A fresh copy for each case, so no earlier patch is left in it. Only the 11 name bytes
        // change; the entry keeps its attributes, start cluster and size.
        std::vector<uint8_t> bytes = *made;
        std::copy(c.raw.begin(), c.raw.end(), bytes.begin() + readme);
        FatMount mount = mount_fat(std::make_unique<MemoryByteSource>(bytes), "image");
        ASSERT_TRUE(mount.volume);
        const FatListing listing = mount.volume->list(FatVolume::root());
        ASSERT_EQ(listing.status, FatStatus::ok);
        const std::vector<std::string> listed = names(listing);
        if (c.listed.empty()) {
            // A name that can't be shown costs only its own entry: the listing still succeeds and
            // goes on to the four behind it.
            EXPECT_EQ(listed, (std::vector<std::string>{"LONGFI~1.TXT", "LOWER.TXT", "SUB", "EMPTY"}));
        } else {
            ASSERT_FALSE(listed.empty());
            EXPECT_EQ(listed[0], c.listed);
            // A listed name must also work as a path, including the one that begins with 0xE5, the
            // byte that marks a deleted entry when it stands on the disk itself.
            EXPECT_EQ(mount.volume->find({c.listed}).status, FatStatus::ok);
        }
    }
}

TEST(FatVolume, FilesReadBackByteForByte) {
    SKIP_WITHOUT_FAT_TOOLS();
    for (const Format& f : formats()) {
        SCOPED_TRACE(f.what);
        TempDir dir;
        ToolImage image(dir);
        ASSERT_TRUE(image.format(f.size_kb, f.options));
        const std::size_t cluster = std::size_t{512} * f.sectors_per_cluster;
        // No data, a single byte, one byte to either side of a cluster boundary and the boundary
        // itself, then a long chain: 307,217 bytes are 601 clusters on the 1.44M disk.
        const std::vector<std::size_t> sizes = {0, 1, cluster - 1, cluster, cluster + 1, 300 * 1024 + 17};
        for (std::size_t i = 0; i < sizes.size(); ++i) {
            ASSERT_TRUE(image.copy_in("F" + std::to_string(i) + ".BIN", pattern(sizes[i], static_cast<uint32_t>(i))));
        }
        // A file spread over a hole another file left and the space after.
        ASSERT_TRUE(image.copy_in("A.BIN", pattern(3 * cluster, 100)));
        ASSERT_TRUE(image.copy_in("HOLE.BIN", pattern(5 * cluster, 101)));
        ASSERT_TRUE(image.copy_in("C.BIN", pattern(cluster, 102)));
        ASSERT_TRUE(image.remove("HOLE.BIN"));
        // Needs 21 clusters, more than the five that HOLE.BIN gave back, so it can't fit in the
        // hole alone. C.BIN stands behind the hole and keeps it from joining the free space at the
        // end.
        ASSERT_TRUE(image.copy_in("SPREAD.BIN", pattern(20 * cluster + 5, 103)));

        const FatVolume volume = mount_ok(image.path());
        std::vector<std::pair<std::string, std::vector<uint8_t>>> expected;
        for (std::size_t i = 0; i < sizes.size(); ++i) {
            // The expected bytes are made again from the same size and seed rather than kept, so
            // pattern must return the same bytes for the same arguments.
            expected.emplace_back("F" + std::to_string(i) + ".BIN", pattern(sizes[i], static_cast<uint32_t>(i)));
        }
        expected.emplace_back("SPREAD.BIN", pattern(20 * cluster + 5, 103));
        for (const auto& [name, content] : expected) {
            SCOPED_TRACE(name);
            const FatLookup found = volume.find({name});
            ASSERT_EQ(found.status, FatStatus::ok);
            ASSERT_EQ(found.entry.size, content.size());
            // A buffer larger than the file takes it in one read, and the extra 100 keeps the
            // chunk above zero for the empty file. The 777 of the next line divides none of the
            // cluster sizes, so those reads begin and end inside clusters and cross their
            // boundaries.
            EXPECT_EQ(read_all(volume, found.entry, content.size() + 100), content);
            EXPECT_EQ(read_all(volume, found.entry, 777), content);
            // Past the end: nothing; across it: what is left.
            std::vector<uint8_t> buffer(64);
            EXPECT_EQ(volume.read(found.entry, content.size(), buffer).count, 0u);
            // For an empty file, size() - 1 would wrap round to a huge offset.
            if (!content.empty()) {
                const FatRead tail = volume.read(found.entry, content.size() - 1, buffer);
                EXPECT_EQ(tail.status, FatStatus::ok);
                EXPECT_EQ(tail.count, 1u);
                EXPECT_EQ(buffer[0], content.back());
            }
        }
        // Everything not in a live file's clusters is free.
        const FatSpace space = volume.free_space();
        EXPECT_EQ(int64_t{space.free_clusters} * space.sectors_per_cluster * space.bytes_per_sector,
                  image.mdir_free_bytes());
        std::size_t used = 0;
        // Rounds each size up to whole clusters: with 512-byte clusters, 513 bytes count as two
        // and an empty file as none. The sum is complete because this image has no subdirectories,
        // whose own clusters would have to be added.
        for (const FatEntry& e : volume.list(FatVolume::root()).entries) used += (e.size + cluster - 1) / cluster;
        EXPECT_EQ(space.free_clusters, space.total_clusters - used);
    }
}

// The floppies of DOS 1.x have no parameter block in the boot sector: the
// first FAT byte and the image size tell the format.
TEST(FatVolume, OldFloppiesWithoutParameterBlock) {
    SKIP_WITHOUT_FAT_TOOLS();
    struct Case {
        unsigned size_kb;
        uint8_t media;
        uint8_t sectors_per_cluster;
        uint32_t cluster_count;
    };
    // The counts follow from the sizes. 160K is 320 sectors, and 313 clusters of one sector leave
    // seven for boot sector, FATs and root directory; 360K is 720 sectors, and 354 clusters of two
    // leave twelve.
    const Case cases[] = {
        {160, 0xFE, 1, 313},
        {180, 0xFC, 1, 351},
        {320, 0xFF, 2, 315},
        {360, 0xFD, 2, 354},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size_kb);
        TempDir dir;
        ToolImage image(dir);
        ASSERT_TRUE(image.format_floppy(c.size_kb));
        ASSERT_TRUE(image.copy_in("GAME.EXE", pattern(5000, 7)));
        auto read = read_whole_file(image.path());
        ASSERT_TRUE(read.ok());
        std::vector<uint8_t>* bytes = &read.value;
        // Wipes the parameter block, its copy of the media byte included. The FAT begins after the
        // boot sector and is untouched, so its first byte is still there to be recognised.
        std::fill(bytes->begin(), bytes->begin() + 62, uint8_t{0});
        FatMount mount = mount_fat(std::make_unique<MemoryByteSource>(*bytes), "old.img");
        ASSERT_EQ(mount.status, FatStatus::ok) << mount.error;
        EXPECT_EQ(mount.volume->geometry().media, c.media);
        EXPECT_EQ(mount.volume->geometry().sectors_per_cluster, c.sectors_per_cluster);
        EXPECT_EQ(mount.volume->geometry().cluster_count, c.cluster_count);
        const FatLookup game = mount.volume->find({"GAME.EXE"});
        ASSERT_EQ(game.status, FatStatus::ok);
        EXPECT_EQ(read_all(*mount.volume, game.entry, 4096), pattern(5000, 7));
        // Any other size is no such floppy.
        bytes->resize(bytes->size() + 512);
        // The first FAT byte still names a known format; the size alone rules it out. For the 160K
        // disk that is 164,352 bytes instead of 163,840.
        EXPECT_EQ(mount_fat(std::make_unique<MemoryByteSource>(*bytes), "old.img").status, FatStatus::not_fat);
    }
}

TEST(FatVolume, OpeningWhatIsNoImage) {
    TempDir dir;
    const FatMount missing = open_fat_image(dir.at("none.img"));
    EXPECT_EQ(missing.status, FatStatus::cannot_open);
    EXPECT_EQ(missing.error, "cannot open " + dir.at("none.img") + ": No such file or directory");
    // A path that exists but can't hold an image is cannot_open, like a missing one. The empty
    // file below does open and fails only for its content, as not_fat.
    const FatMount directory = open_fat_image(dir.at(""));
    EXPECT_EQ(directory.status, FatStatus::cannot_open);
    EXPECT_NE(directory.error.find("not a file or block device"), std::string::npos) << directory.error;
    // The unnamed stream creates the file and closes it at the end of the statement, so an empty
    // file is there when the next line opens it.
    std::ofstream(dir.at("empty.img"));
    EXPECT_EQ(open_fat_image(dir.at("empty.img")).status, FatStatus::not_fat);
}

// Each case damages its own copy of one good image, mounts it, resolves a path and then reads or
// lists. The expected status belongs to whichever of these steps is the first to fail.
TEST(FatVolume, DamagedImagesFailTheRightWay) {
    SKIP_WITHOUT_FAT_TOOLS();
    TempDir dir;
    ToolImage image(dir);
    ASSERT_TRUE(image.format(1440));
    ASSERT_TRUE(image.copy_in("FILE.BIN", pattern(5000, 1)));  // ten clusters
    ASSERT_TRUE(image.make_dir("SUB"));
    // Three files in the subdirectory give the directory cases live entries to keep, to move and
    // to look up by path.
    for (const char* name : {"SUB/A", "SUB/B", "SUB/C"}) ASSERT_TRUE(image.copy_in(name, pattern(100, 2)));
    // One file to the last cluster, so that a short image cuts it off.
    const int64_t left = image.mdir_free_bytes();
    ASSERT_GT(left, 0);
    ASSERT_TRUE(image.copy_in("BIG.BIN", pattern(static_cast<std::size_t>(left), 3)));
    ASSERT_EQ(image.mdir_free_bytes(), 0);
    const auto whole = read_whole_file(image.path());
    ASSERT_TRUE(whole.ok());
    const std::vector<uint8_t>* made = &whole.value;
    const std::vector<uint8_t> base = *made;
    // FILE.BIN was the first file on an empty disk, so its ten clusters are taken to run in a row
    // from here. The cases count on that when they write file + 2 or file + 9 for a link in the
    // chain.
    const uint16_t file = first_cluster(base, "FILE    BIN");
    const uint16_t sub = first_cluster(base, "SUB        ");
    // Cluster 2849, one past the last of the 2847: with a cluster's worth of
    // bytes after the volume it lies inside the image, and still is no
    // cluster of the volume.
    const uint32_t past_last = 2847 + 2;
    const auto spare_bytes_after = [](auto& i) { i.resize(FLOPPY_IMAGE_SIZE + 512, 0x5A); };

    // read asks for the whole file and read_head for its first 512 bytes. Together they pin down
    // when a fault shows: a chain that doesn't match the size fails even a read of the head, while
    // clusters cut off the end of the image matter only to a read that reaches them.
    enum class Op { mount, read, read_head, list };
    struct Case {
        const char* what;
        std::function<void(std::vector<uint8_t>&)> damage;
        Op op;
        std::vector<std::string_view> path;
        // The status of the mount, the lookup, the listing or the read, depending on where the
        // case ends.
        FatStatus status;
    };
    // For the intact cases, which show that the same steps succeed when no byte is changed.
    const auto nothing = [](std::vector<uint8_t>&) {};
    // Offsets 11 to 22 are boot sector fields, each named by its case; within a directory entry,
    // 26 is the start cluster and 28 the size. A one-sector FAT holds 341 entries of 12 bits,
    // against more than 2,800 clusters. An image one byte short of its first whole cluster is
    // truncated, yet a volume that claims 2,980 sectors in an image of 2,880 still mounts, and
    // files inside the image read normally.
    const Case cases[] = {
        {"intact file", nothing, Op::read, {"FILE.BIN"}, FatStatus::ok},
        {"intact directory", nothing, Op::list, {"SUB"}, FatStatus::ok},
        {"intact last file", nothing, Op::read, {"BIG.BIN"}, FatStatus::ok},
        {"random bytes", [](auto& i) { i = pattern(i.size(), 9); }, Op::mount, {}, FatStatus::not_fat},
        {"shorter than a boot sector", [](auto& i) { i.resize(100); }, Op::mount, {}, FatStatus::not_fat},
        {"ends before the first cluster",
         [](auto& i) { i.resize(FLOPPY_DATA_AT + 511); },
         Op::mount,
         {},
         FatStatus::truncated},
        {"ends before the root directory",
         [](auto& i) { i.resize(FLOPPY_ROOT_AT); },
         Op::mount,
         {},
         FatStatus::truncated},
        {"zero sector size", [](auto& i) { put16(i, 11, 0); }, Op::mount, {}, FatStatus::bad_geometry},
        {"sector size 768", [](auto& i) { put16(i, 11, 768); }, Op::mount, {}, FatStatus::bad_geometry},
        {"three sectors a cluster", [](auto& i) { i[13] = 3; }, Op::mount, {}, FatStatus::bad_geometry},
        {"no reserved sectors", [](auto& i) { put16(i, 14, 0); }, Op::mount, {}, FatStatus::bad_geometry},
        {"no FATs", [](auto& i) { i[16] = 0; }, Op::mount, {}, FatStatus::bad_geometry},
        {"no root entries", [](auto& i) { put16(i, 17, 0); }, Op::mount, {}, FatStatus::bad_geometry},
        {"FAT too small for the clusters", [](auto& i) { put16(i, 22, 1); }, Op::mount, {}, FatStatus::bad_geometry},
        {"more sectors than the image", [](auto& i) { put16(i, 19, 2980); }, Op::read, {"FILE.BIN"}, FatStatus::ok},
        // Any mark from 0xFF8 to 0xFFF ends a chain.
        {"chain ends in the first end mark",
         [&](auto& i) { set_fat12(i, file + 9u, 0xFF8); },
         Op::read,
         {"FILE.BIN"},
         FatStatus::ok},
        // A chain longer than its file is no harm: the clusters past the
        // size are not read.
        {"chain longer than the file",
         [&](auto& i) { put32(i, entry_at(i, FLOPPY_ROOT_AT, "FILE    BIN") + 28, 5000 - 2 * 512); },
         Op::read,
         {"FILE.BIN"},
         FatStatus::ok},
        // The entry in a directory cluster's last slot, with no end mark
        // before it, is found.
        {"file in the last slot of a directory cluster",
         [&](auto& i) {
             const std::size_t last = cluster_at(sub) + 512 - 32;
             const std::size_t c = entry_at(i, cluster_at(sub), "C          ");
             // The copy has to come before the loop, which starts by marking the old entry as
             // deleted.
             std::copy_n(i.begin() + static_cast<std::ptrdiff_t>(c), 32, i.begin() + static_cast<std::ptrdiff_t>(last));
             // A slot whose first byte is zero ends the directory, so the unused slots between
             // must be marked deleted as well. With C in slot 4, slots 4 to 14 become 0xE5 and
             // slot 15 holds the only C.
             for (std::size_t e = c; e < last; e += 32) i[e] = 0xE5;
         },
         Op::read,
         {"SUB", "C"},
         FatStatus::ok},
        {"chain loops",
         [&](auto& i) { set_fat12(i, file + 5u, file + 2u); },
         Op::read,
         {"FILE.BIN"},
         FatStatus::bad_chain},
        {"chain loops on itself",
         [&](auto& i) { set_fat12(i, file, file); },
         Op::read_head,
         {"FILE.BIN"},
         FatStatus::bad_chain},
        {"chain ends early",
         [&](auto& i) { set_fat12(i, file + 4u, 0xFFF); },
         Op::read,
         {"FILE.BIN"},
         FatStatus::bad_chain},
        {"size beyond the chain",
         [&](auto& i) { put32(i, entry_at(i, FLOPPY_ROOT_AT, "FILE    BIN") + 28, 5000 + 512); },
         Op::read_head,
         {"FILE.BIN"},
         FatStatus::bad_chain},
        {"size beyond the volume",
         [&](auto& i) { put32(i, entry_at(i, FLOPPY_ROOT_AT, "FILE    BIN") + 28, ~0u); },
         Op::read_head,
         {"FILE.BIN"},
         FatStatus::bad_chain},
        {"start cluster past the end",
         [&](auto& i) { put16(i, entry_at(i, FLOPPY_ROOT_AT, "FILE    BIN") + 26, 2849); },
         Op::read,
         {"FILE.BIN"},
         FatStatus::bad_chain},
        {"start cluster one past the last, bytes after the volume",
         [&](auto& i) {
             spare_bytes_after(i);
             put16(i, entry_at(i, FLOPPY_ROOT_AT, "FILE    BIN") + 26, past_last);
             // The false start and the file's last nine clusters make ten, just what 5,000 bytes
             // need, and the chain ends in a proper mark. Neither length nor ending gives it away;
             // only the check of the cluster number can. The FAT has room for this entry, since
             // its nine sectors hold more entries than the volume has clusters.
             set_fat12(i, past_last, file + 1u);  // and on into the file's own last nine clusters
         },
         Op::read,
         {"FILE.BIN"},
         FatStatus::bad_chain},
        {"start cluster 1",
         [&](auto& i) { put16(i, entry_at(i, FLOPPY_ROOT_AT, "FILE    BIN") + 26, 1); },
         Op::read,
         {"FILE.BIN"},
         FatStatus::bad_chain},
        {"data without a start cluster",
         [&](auto& i) { put16(i, entry_at(i, FLOPPY_ROOT_AT, "FILE    BIN") + 26, 0); },
         Op::read,
         {"FILE.BIN"},
         FatStatus::bad_chain},
        {"free cluster in the chain",
         [&](auto& i) { set_fat12(i, file + 2u, 0); },
         Op::read,
         {"FILE.BIN"},
         FatStatus::bad_chain},
        {"bad cluster in the chain",
         [&](auto& i) { set_fat12(i, file + 2u, 0xFF7); },
         Op::read,
         {"FILE.BIN"},
         FatStatus::bad_chain},
        {"next cluster past the end",
         [&](auto& i) { set_fat12(i, file + 2u, 0xFF0); },
         Op::read,
         {"FILE.BIN"},
         FatStatus::bad_chain},
        {"next cluster one past the last, bytes after the volume",
         [&](auto& i) {
             spare_bytes_after(i);
             // Replaces the tenth cluster by the one outside the volume. The chain keeps its right
             // length and gets an end mark on the next line, so again only the range of the number
             // is wrong.
             set_fat12(i, file + 8u, past_last);
             set_fat12(i, past_last, 0xFFF);
         },
         Op::read,
         {"FILE.BIN"},
         FatStatus::bad_chain},
        {"last cluster marked free",
         [&](auto& i) { set_fat12(i, file + 9u, 0); },
         Op::read,
         {"FILE.BIN"},
         FatStatus::bad_chain},
        {"directory loops",
         [&](auto& i) {
             // No end mark in its only cluster, and the cluster after it is itself.
             for (std::size_t e = cluster_at(sub); e < cluster_at(sub) + 512; e += 32) {
                 // Live entries keep their first byte; only the zero ones change. With a zero
                 // left, the listing would stop inside the cluster and never follow the link set
                 // below.
                 if (i[e] == 0) i[e] = 0xE5;
             }
             set_fat12(i, sub, sub);
         },
         Op::list,
         {"SUB"},
         FatStatus::bad_chain},
        {"directory start past the end",
         [&](auto& i) { put16(i, entry_at(i, FLOPPY_ROOT_AT, "SUB        ") + 26, 4000); },
         Op::list,
         {"SUB"},
         FatStatus::bad_chain},
        {"path through a damaged directory",
         [&](auto& i) { put16(i, entry_at(i, FLOPPY_ROOT_AT, "SUB        ") + 26, 4000); },
         Op::read,
         {"SUB", "A"},
         FatStatus::bad_chain},
        {"tail clusters cut off",
         [](auto& i) { i.resize(FLOPPY_IMAGE_SIZE - 10 * 1024); },
         Op::read,
         {"BIG.BIN"},
         FatStatus::beyond_image},
        {"last cluster cut in half",
         [](auto& i) { i.resize(FLOPPY_IMAGE_SIZE - 256); },
         Op::read,
         {"BIG.BIN"},
         FatStatus::beyond_image},
        {"directory cluster cut off",
         [&](auto& i) { i.resize(cluster_at(sub)); },
         Op::list,
         {"SUB"},
         FatStatus::beyond_image},
        {"tail clusters cut off, head still there",
         [](auto& i) { i.resize(FLOPPY_IMAGE_SIZE - 10 * 1024); },
         Op::read_head,
         {"BIG.BIN"},
         FatStatus::ok},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> bytes = base;
        c.damage(bytes);
        FatMount mount = mount_fat(std::make_unique<MemoryByteSource>(bytes), "disk.img");
        // A refused mount gives no volume, and its message is a single line that begins with the
        // name passed to mount_fat.
        if (c.op == Op::mount) {
            EXPECT_EQ(mount.status, c.status);
            EXPECT_FALSE(mount.volume);
            EXPECT_TRUE(mount.error.starts_with("disk.img: ")) << mount.error;
            EXPECT_EQ(mount.error.find('\n'), std::string::npos);
            continue;
        }
        // Damage in the FAT, in directories or in the tail of the image must not stop the mount;
        // it shows up only when the entry concerned is used.
        ASSERT_EQ(mount.status, FatStatus::ok) << mount.error;
        const FatVolume& volume = *mount.volume;
        const FatLookup found = volume.find(c.path);
        // Reached by design when a directory on the way is damaged: the lookup then reports
        // bad_chain and not not_found. A lookup that fails where ok was expected is caught here
        // too.
        if (found.status != FatStatus::ok) {
            EXPECT_EQ(found.status, c.status);
            continue;
        }
        if (c.op == Op::list) {
            const FatListing listing = volume.list(found.entry);
            EXPECT_EQ(listing.status, c.status);
            if (c.status != FatStatus::ok) {
                // A directory that fails part of the way gives no entries at all, so a caller
                // can't take half a listing for a whole one.
                EXPECT_TRUE(listing.entries.empty());
            }
            continue;
        }
        // A whole-file read, as a copy does it, or just the first cluster.
        std::vector<uint8_t> buffer(c.op == Op::read ? found.entry.size : 512);
        const FatRead r = volume.read(found.entry, 0, buffer);
        EXPECT_EQ(r.status, c.status);
        if (c.status == FatStatus::ok) {
            EXPECT_EQ(r.count, buffer.size());
            // Compares with the undamaged image, which works because the cases that end in ok
            // leave the file's data where it was. The shortest of them reads 100 bytes, so 64 are
            // there to compare.
            const std::size_t start = cluster_at(found.entry.first_cluster);
            EXPECT_TRUE(
                std::equal(buffer.begin(), buffer.begin() + 64, base.begin() + static_cast<std::ptrdiff_t>(start)));
        } else {
            // No partial count on failure, even when the first clusters could have been read, as
            // in the cases where only the tail is cut off.
            EXPECT_EQ(r.count, 0u);
        }
    }
}

}  // namespace
}  // namespace zarn::test
