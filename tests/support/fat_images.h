// FAT images made by the real tools at test time: mkfs.fat (dosfstools) and
// mformat, mcopy, mmd, mdel, mattrib, mdir (mtools). Tests that need them
// skip, saying so, on a machine without them.
#pragma once

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "base/byte_order.h"
#include "platform/dos/fat_format.h"
#include "tests/support/temp_dir.h"

namespace zarn::test {

// The tool's full path, sought in PATH and the system directories that a
// user's PATH may leave out; "" when it is nowhere.
std::string find_tool(const std::string& name);

// Every tool above is there.
bool have_fat_tools();

#define SKIP_WITHOUT_FAT_TOOLS()         \
    if (!::zarn::test::have_fat_tools()) \
    GTEST_SKIP() << "needs mkfs.fat (dosfstools) and mformat, mcopy, mmd, mdel, mattrib, mdir (mtools)"

// Bytes that differ from file to file and from place to place.
std::vector<uint8_t> pattern(std::size_t size, uint32_t seed);

// An image file that the tools format and fill. Each call fails the test
// (and returns false) when its tool fails.
class ToolImage {
public:
    explicit ToolImage(const TempDir& dir, const std::string& name = "disk.img") : dir_(dir), path_(dir.at(name)) {}
    const std::string& path() const { return path_; }

    // mkfs.fat [options...] -C IMAGE SIZE_KB
    bool format(unsigned size_kb, std::vector<std::string> options = {});
    // One of the standard floppy formats of mtools: mformat -C -f SIZE_KB.
    bool format_floppy(unsigned size_kb);
    // A file with `content` as ::DOS_PATH ("SUB/NAME.EXT").
    bool copy_in(const std::string& dos_path, const std::vector<uint8_t>& content);
    // The host file as ::DOS_PATH.
    bool copy_file(const std::filesystem::path& host_file, const std::string& dos_path);
    bool make_dir(const std::string& dos_path);
    bool remove(const std::string& dos_path);
    bool make_read_only(const std::string& dos_path);
    // The free bytes mdir reports ("1 455 616 bytes free"); -1 when it says none.
    int64_t mdir_free_bytes();

private:
    bool tool(const std::vector<std::string>& argv);

    const TempDir& dir_;
    std::string path_;
};

// A 1.44M image, `image_name` in `temp`, holding the files of host
// directory `dir`, each under its name in capitals, as on a real install disk.
bool image_of_directory(const TempDir& temp, const std::filesystem::path& dir, const std::string& image_name);

// Offsets in a 1.44M image: one reserved sector, two FATs of 9 sectors,
// 14 sectors of root directory, one sector a cluster.
constexpr std::size_t FLOPPY_IMAGE_SIZE = 1440 * 1024;
constexpr std::size_t FLOPPY_FAT_AT = 512;
constexpr std::size_t FLOPPY_ROOT_AT = 19 * 512;
constexpr std::size_t FLOPPY_DATA_AT = 33 * 512;

inline std::size_t cluster_at(uint32_t cluster) { return FLOPPY_DATA_AT + (cluster - 2) * std::size_t{512}; }

// The directory entry called `name` ("NAME    EXT") in the directory at `at`.
// (Fails the test when there is none.)
std::size_t entry_at(const std::vector<uint8_t>& image, std::size_t at, std::string_view name);

inline uint16_t get16(const std::vector<uint8_t>& image, std::size_t at) { return load_le16(&image[at]); }
inline void put16(std::vector<uint8_t>& image, std::size_t at, uint32_t value) {
    store_le16(&image[at], static_cast<uint16_t>(value));
}
inline void put32(std::vector<uint8_t>& image, std::size_t at, uint32_t value) { store_le32(&image[at], value); }

// The 12-bit entry of `cluster` in the FAT that starts at byte `fat_at`.
inline uint32_t fat12_entry(const std::vector<uint8_t>& image, std::size_t fat_at, uint32_t cluster) {
    return host::fat12_entry(&image[fat_at], cluster);
}

// Sets a FAT12 entry of the first FAT of a 1.44M image.
inline void set_fat12(std::vector<uint8_t>& image, uint32_t cluster, uint32_t value) {
    host::set_fat12_entry(&image[FLOPPY_FAT_AT], cluster, static_cast<uint16_t>(value));
}

inline uint16_t first_cluster(const std::vector<uint8_t>& image, std::string_view name) {
    return get16(image, entry_at(image, FLOPPY_ROOT_AT, name) + 26);
}

}  // namespace zarn::test
