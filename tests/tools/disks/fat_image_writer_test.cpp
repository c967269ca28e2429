// The FAT12 floppy writer in process: the boot sector's fields, the files
// read back through our own FAT reader in contiguous clusters with the
// fixed date, the FATs, the capacity agreeing with the disk layout's, the
// same input giving the same bytes, and what it refuses.
#include "tools/disks/fat_image_writer.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "platform/dos/fat_volume.h"
#include "tests/support/fat_images.h"
#include "tools/disks/disk_layout.h"

namespace zarn::test {
namespace {

using Bytes = std::vector<uint8_t>;

// The bytes depend on `seed` alone and are drawn one after the other, so a longer run with the
// same seed starts with the bytes of a shorter one. Only the low 8 bits of each draw are kept.
Bytes noise(size_t size, uint32_t seed) {
    std::mt19937 random(seed);
    Bytes out(size);
    for (uint8_t& b : out) b = static_cast<uint8_t>(random());
    return out;
}

// Reads a little-endian number by going from its last byte down to its first: 55 AA at offset 510
// gives 0xAA, then 0xAA55. `width` is at most 4, and `at + width` must lie within `bytes`, as
// nothing checks it here.
uint32_t le(const Bytes& bytes, size_t at, size_t width) {
    uint32_t v = 0;
    for (size_t i = width; i-- > 0;) v = v << 8 | bytes[at + i];
    return v;
}

host::FatMount mount(const Bytes& image) {
    return host::mount_fat(std::make_unique<host::MemoryByteSource>(image), "image");
}

// `names` and `bytes` run in parallel: entry i of one belongs to entry i of the other. files()
// counts by `names`, so `bytes` must be at least as long.
struct Contents {
    std::vector<std::string> names;
    std::vector<Bytes> bytes;

    std::vector<FloppyFile> files() const {
        std::vector<FloppyFile> out;
        for (size_t i = 0; i < names.size(); ++i) out.push_back({names[i], bytes[i]});
        return out;
    }
};

// Sizes that end on, just past and just short of a cluster, and an empty file.
const Contents SAMPLE = {
    {"INSTALL.EXE", "EMPTY", "_.QX1", "_.0XA", "A"},
    {noise(1024, 1), {}, noise(1025, 2), noise(511, 3), noise(70'000, 4)},
};

TEST(FatImageWriter, BootSectorHoldsTheStandardFloppyGeometry) {
    const FloppyImage image = make_floppy_image(SAMPLE.files(), "ZARN DISK 1");
    ASSERT_EQ(image.error, "");
    // The checks below read at fixed offsets without bounds checks, so a wrong size, or no image
    // at all, has to end the test here.
    ASSERT_EQ(image.value.size(), 1'474'560u);
    const Bytes& b = image.value;

    struct Field {
        const char* what;
        size_t at, width;
        uint32_t value;
    };
    // The values hang together: 2880 sectors of 512 bytes are the 1,474,560 bytes asserted above,
    // and the 32-bit sector count stays 0 because 2880 fits the 16-bit field.
    const Field fields[] = {
        {"jump", 0, 1, 0xEB},
        {"nop", 2, 1, 0x90},
        {"bytes a sector", 11, 2, 512},
        {"sectors a cluster", 13, 1, 1},
        {"reserved sectors", 14, 2, 1},
        {"FATs", 16, 1, 2},
        {"root entries", 17, 2, 224},
        {"sectors", 19, 2, 2880},
        {"media", 21, 1, 0xF0},
        {"sectors a FAT", 22, 2, 9},
        {"sectors a track", 24, 2, 18},
        {"heads", 26, 2, 2},
        {"hidden sectors", 28, 4, 0},
        {"32-bit sectors", 32, 4, 0},
        {"extended boot signature", 38, 1, 0x29},
        {"signature", 510, 2, 0xAA55},
    };
    for (const Field& f : fields) EXPECT_EQ(le(b, f.at, f.width), f.value) << f.what;
    // The jump lands inside the sector, past the parameter block.
    EXPECT_GE(2 + b[1], 62);
    // The serial, the label and the type text follow each other: 39 + 4 = 43, 43 + 11 = 54, 54 + 8
    // = 62. That end is the lowest target accepted for the jump above. The serial's value is
    // derived from the input, so only zero is ruled out.
    EXPECT_NE(le(b, 39, 4), 0u) << "volume serial";
    EXPECT_EQ(std::string(b.begin() + 3, b.begin() + 11), FLOPPY_OEM_NAME);
    EXPECT_EQ(std::string(b.begin() + 43, b.begin() + 54), "ZARN DISK 1");
    EXPECT_EQ(std::string(b.begin() + 54, b.begin() + 62), "FAT12   ");
    const std::string sector(b.begin(), b.begin() + 512);
    EXPECT_NE(sector.find("not a system disk"), std::string::npos);
}

TEST(FatImageWriter, CapacityIsTheDiskLayoutsFloppy) {
    const host::FatMount mounted = mount(make_floppy_image({}, "").value);
    ASSERT_EQ(mounted.status, host::FatStatus::ok) << mounted.error;
    const host::FatGeometry& g = mounted.volume->geometry();
    EXPECT_EQ(g.type, host::FatType::fat12);
    EXPECT_EQ(g.cluster_count, FLOPPY_DATA_CLUSTERS);
    EXPECT_EQ(uint64_t{g.cluster_count} * g.cluster_bytes(), DISK_ROOM_BYTES);
    EXPECT_EQ(g.cluster_bytes(), CLUSTER_BYTES);
    EXPECT_EQ(g.data_sector, FLOPPY_DATA_SECTOR);
    // With no files every cluster is free: 2880 sectors less 1 boot sector, 2 x 9 FAT sectors and
    // 14 for the root directory (224 entries of 32 bytes) leave 2847, at one sector a cluster.
    EXPECT_EQ(mounted.volume->free_space().free_clusters, 2847u);

    // Files that fill the layout's room to the byte fit; one byte more does not.
    const Bytes half = noise(DISK_ROOM_BYTES / 2 + CLUSTER_BYTES / 2, 5);
    // The room is 2847 clusters of 512 bytes, an odd number, so the extra half cluster makes the
    // first file exactly 1424 clusters. The rest is then 1423 whole clusters, and no slack hides
    // an error of one byte.
    const Bytes rest = noise(DISK_ROOM_BYTES - disk_room(half.size()), 6);
    const FloppyFile full[] = {{"HALF", half}, {"REST", rest}};
    const FloppyImage filled = make_floppy_image(full, "");
    ASSERT_EQ(filled.error, "");
    const host::FatMount full_mount = mount(filled.value);
    ASSERT_EQ(full_mount.status, host::FatStatus::ok) << full_mount.error;
    EXPECT_EQ(full_mount.volume->free_space().free_clusters, 0u);

    // The one byte more needs a cluster of its own: 1424 + 1424 = 2848, the count named in the
    // error.
    const Bytes over = noise(rest.size() + 1, 6);
    const FloppyFile too_much[] = {{"HALF", half}, {"REST", over}};
    const FloppyImage refused = make_floppy_image(too_much, "");
    EXPECT_TRUE(refused.value.empty());
    EXPECT_NE(refused.error.find("2848 clusters, more than the 2847"), std::string::npos) << refused.error;
}

TEST(FatImageWriter, FilesReadBackInContiguousClustersWithTheFixedDate) {
    const FloppyImage image = make_floppy_image(SAMPLE.files(), "ZARN DISK 1");
    ASSERT_EQ(image.error, "");
    const host::FatMount mounted = mount(image.value);
    ASSERT_EQ(mounted.status, host::FatStatus::ok) << mounted.error;
    const host::FatVolume& volume = *mounted.volume;

    const host::FatListing listing = volume.list(host::FatVolume::root());
    ASSERT_EQ(listing.status, host::FatStatus::ok);
    // The label takes a root entry too, but the listing must not show it, so entry i can be
    // matched with file i below.
    ASSERT_EQ(listing.entries.size(), SAMPLE.names.size());
    const size_t fat1 = FLOPPY_FAT_AT;
    const size_t fat2 = fat1 + 9 * 512;
    // Data clusters are numbered from 2. The files take them in the order given: INSTALL.EXE 2-3,
    // _.QX1 4-6, _.0XA 7 and A 8-144, so the loop ends with 145.
    uint32_t next_cluster = 2;
    for (size_t i = 0; i < SAMPLE.names.size(); ++i) {
        const host::FatEntry& entry = listing.entries[i];
        const Bytes& expected = SAMPLE.bytes[i];
        SCOPED_TRACE(SAMPLE.names[i]);
        EXPECT_EQ(entry.name_view(), SAMPLE.names[i]);
        EXPECT_EQ(entry.size, expected.size());
        EXPECT_EQ(entry.attributes, host::FAT_ARCHIVE);
        EXPECT_EQ(entry.date, FLOPPY_FILE_DATE);
        EXPECT_EQ(entry.time, FLOPPY_FILE_TIME);
        // One byte more than the file should have: a read that runs past the file's end then gives
        // a larger count and fails the comparison, instead of being cut off by the buffer.
        Bytes back(expected.size() + 1);
        const host::FatRead read = volume.read(entry, 0, back);
        EXPECT_EQ(read.status, host::FatStatus::ok);
        back.resize(read.count);
        EXPECT_TRUE(back == expected);

        const uint32_t clusters = static_cast<uint32_t>(disk_room(expected.size()) / CLUSTER_BYTES);
        // An empty file owns no cluster. Its entry holds 0, and `next_cluster` stays where it is
        // for the file after it.
        if (clusters == 0) {
            EXPECT_EQ(entry.first_cluster, 0u);
            continue;
        }
        EXPECT_EQ(entry.first_cluster, next_cluster);
        for (uint32_t c = next_cluster; c < next_cluster + clusters; ++c) {
            // Each entry names the following cluster and the last one holds the end mark: for
            // INSTALL.EXE, entry 2 holds 3 and entry 3 holds 0xFFF.
            const uint32_t expected_next = c + 1 == next_cluster + clusters ? 0xFFF : c + 1;
            EXPECT_EQ(fat12_entry(image.value, fat1, c), expected_next) << "cluster " << c;
        }
        next_cluster += clusters;
    }
    // Entries 0 and 1 belong to no cluster. The first repeats the media byte 0xF0 with the upper
    // bits set, the second is all ones.
    EXPECT_EQ(fat12_entry(image.value, fat1, 0), 0xFF0u);
    EXPECT_EQ(fat12_entry(image.value, fat1, 1), 0xFFFu);
    EXPECT_EQ(fat12_entry(image.value, fat1, next_cluster), 0u) << "the first free cluster";
    EXPECT_TRUE(std::equal(image.value.begin() + fat1, image.value.begin() + fat2, image.value.begin() + fat2))
        << "the two FATs differ";
    // Clusters 2 to 144 are 143 in use, which leaves 2704 free.
    EXPECT_EQ(volume.free_space().free_clusters, 2847 - (next_cluster - 2));
}

TEST(FatImageWriter, LabelIsARootEntryAndTheBootSectorsLabel) {
    const size_t root = FLOPPY_ROOT_AT;
    const FloppyImage labelled = make_floppy_image(SAMPLE.files(), "ZARN DISK 3");
    ASSERT_EQ(labelled.error, "");
    // A root entry is 32 bytes and starts with the name, 8 + 3 characters padded with blanks and
    // without the dot. Byte 11 holds the attributes, where 0x08 marks a volume label, so the first
    // file moves to the second entry.
    EXPECT_EQ(std::string(labelled.value.begin() + root, labelled.value.begin() + root + 11), "ZARN DISK 3");
    EXPECT_EQ(labelled.value[root + 11], 0x08);
    EXPECT_EQ(std::string(labelled.value.begin() + root + 32, labelled.value.begin() + root + 43), "INSTALL EXE");

    // Without a label the boot sector gets the customary filler, and no root entry is spent: the
    // first file comes first.
    const FloppyImage bare = make_floppy_image(SAMPLE.files(), "");
    ASSERT_EQ(bare.error, "");
    EXPECT_EQ(std::string(bare.value.begin() + 43, bare.value.begin() + 54), "NO NAME    ");
    EXPECT_EQ(std::string(bare.value.begin() + root, bare.value.begin() + root + 11), "INSTALL EXE");
}

TEST(FatImageWriter, SameFilesGiveTheSameBytesAndOtherFilesAnotherSerial) {
    const FloppyImage first = make_floppy_image(SAMPLE.files(), "ZARN DISK 1");
    const FloppyImage again = make_floppy_image(SAMPLE.files(), "ZARN DISK 1");
    ASSERT_EQ(first.error, "");
    EXPECT_TRUE(first.value == again.value);

    Contents changed = SAMPLE;
    // A single bit in the first file is enough to change the serial. The files keep their sizes
    // and names, so the serial must depend on their contents, and by the last check on the label
    // as well.
    changed.bytes[0][100] ^= 1;
    const FloppyImage other = make_floppy_image(changed.files(), "ZARN DISK 1");
    const FloppyImage relabelled = make_floppy_image(SAMPLE.files(), "ZARN DISK 2");
    EXPECT_NE(le(other.value, 39, 4), le(first.value, 39, 4));
    EXPECT_NE(le(relabelled.value, 39, 4), le(first.value, 39, 4));
}

TEST(FatImageWriter, RefusesBadNamesAndLabelsAndTooManyFiles) {
    const Bytes some = noise(10, 7);
    struct Case {
        std::vector<std::string> names;
        std::string label;
        std::string error;
    };
    const Case cases[] = {
        {{"install.exe"}, "", "\"install.exe\" is no DOS file name"},
        {{"TOOLONGNAME"}, "", "\"TOOLONGNAME\" is no DOS file name"},
        {{"NINECHARS"}, "", "\"NINECHARS\" is no DOS file name"},
        {{"NINECHARS.TXT"}, "", "\"NINECHARS.TXT\" is no DOS file name"},
        {{"NAME.EXEC"}, "", "\"NAME.EXEC\" is no DOS file name"},
        {{".EXE"}, "", "\".EXE\" is no DOS file name"},
        {{"NAME."}, "", "\"NAME.\" is no DOS file name"},
        {{"A.B.C"}, "", "\"A.B.C\" is no DOS file name"},
        {{"MY FILE"}, "", "\"MY FILE\" is no DOS file name"},
        {{"../X"}, "", "\"../X\" is no DOS file name"},
        {{""}, "", "\"\" is no DOS file name"},
        {{"_.QX1", "_.QX1"}, "", "_.QX1 is there twice"},
        {{"A"}, "zarn", "\"zarn\" is no volume label"},
        {{"A"}, "TWELVE CHARS", "\"TWELVE CHARS\" is no volume label"},
        {{"A"}, " LEADING", "\" LEADING\" is no volume label"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.names) + " " + c.label);
        std::vector<FloppyFile> files;
        for (const std::string& name : c.names) files.push_back({name, some});
        const FloppyImage image = make_floppy_image(files, c.label);
        // The whole message is compared, and a refusal must come without any image bytes.
        EXPECT_EQ(image.error, c.error);
        EXPECT_TRUE(image.value.empty());
    }

    // Eight and three letters are the most a name has.
    const FloppyFile longest[] = {{"EIGHTCHR.TXT", some}};
    EXPECT_EQ(make_floppy_image(longest, "").error, "");

    // 224 root entries: the label takes one of them.
    std::vector<std::string> names;
    // F0 to F223 are all different, and at 10 bytes each they need just 224 clusters, so the root
    // directory is the only limit they can reach.
    for (int i = 0; i < 224; ++i) names.push_back("F" + std::to_string(i));
    std::vector<FloppyFile> files;
    for (const std::string& name : names) files.push_back({name, some});
    EXPECT_EQ(make_floppy_image(files, "").error, "");
    EXPECT_EQ(make_floppy_image(files, "LABEL").error, "more files than a floppy's root directory holds");
    // 223 files and the label make 224 entries again, which just fit.
    files.pop_back();
    EXPECT_EQ(make_floppy_image(files, "LABEL").error, "");
}

TEST(FatImageWriter, FloppyNamesAreInCapitals) {
    for (const DiskFile& file : DISK_FILES) {
        const std::string name = floppy_name(file.name);
        // The file is empty, so only its name can be the cause of a refusal.
        const FloppyFile one[] = {{name, {}}};
        EXPECT_EQ(make_floppy_image(one, "").error, "") << name;
    }
    EXPECT_EQ(floppy_name("install.exe"), "INSTALL.EXE");
    EXPECT_EQ(floppy_name("_.0XA"), "_.0XA");
}

}  // namespace
}  // namespace zarn::test
