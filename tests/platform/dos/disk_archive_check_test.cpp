// The member-size checks of the archive fuzz target, run on fixed inputs: a
// stored zip member whose data is longer than the size it declares, one
// whose data is shorter, a tar cut inside a member (refused as it is
// indexed), and the sound archives beside them. A member never gives more bytes than it declares; one that
// gives more or fewer is damage (a read of -1).
#include "tests/support/disk_archive_check.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "base/byte_order.h"

namespace zarn::test {
namespace {

uint32_t crc32_of(const std::string& data) {
    uint32_t crc = 0xFFFFFFFFu;
    for (const char c : data) {
        crc ^= static_cast<uint8_t>(c);
        for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

void put16(std::vector<uint8_t>& out, uint32_t value) {
    out.resize(out.size() + 2);
    store_le16(&out[out.size() - 2], static_cast<uint16_t>(value));
}
void put32(std::vector<uint8_t>& out, uint32_t value) {
    out.resize(out.size() + 4);
    store_le32(&out[out.size() - 4], value);
}

// A zip of one stored member `name` holding `data`, whose headers declare
// `declared` bytes when it is uncompressed (the CRC is that of the data).
std::vector<uint8_t> stored_zip(const std::string& name, const std::string& data, uint32_t declared) {
    std::vector<uint8_t> zip;
    const auto common = [&] {
        put16(zip, 10);    // version needed
        put16(zip, 0);     // flags
        put16(zip, 0);     // stored
        put16(zip, 0);     // time
        put16(zip, 0x21);  // 1 January 1980
        put32(zip, crc32_of(data));
        put32(zip, static_cast<uint32_t>(data.size()));
        put32(zip, declared);
        put16(zip, static_cast<uint32_t>(name.size()));
        put16(zip, 0);  // no extra field
    };
    put32(zip, 0x04034B50);
    common();
    zip.insert(zip.end(), name.begin(), name.end());
    zip.insert(zip.end(), data.begin(), data.end());
    const uint32_t directory = static_cast<uint32_t>(zip.size());
    put32(zip, 0x02014B50);
    put16(zip, 20);  // made by
    common();
    put16(zip, 0);  // no comment
    put16(zip, 0);  // disk
    put16(zip, 0);  // internal attributes
    put32(zip, 0);  // external attributes
    put32(zip, 0);  // the local header's offset
    zip.insert(zip.end(), name.begin(), name.end());
    const uint32_t directory_size = static_cast<uint32_t>(zip.size()) - directory;
    put32(zip, 0x06054B50);
    put16(zip, 0);
    put16(zip, 0);
    put16(zip, 1);
    put16(zip, 1);
    put32(zip, directory_size);
    put32(zip, directory);
    put16(zip, 0);
    return zip;
}

// A ustar archive of one member `name` declaring `declared` bytes, followed
// by `data` and nothing else (no padding, no end blocks when it is short).
std::vector<uint8_t> tar_of(const std::string& name, const std::string& data, uint32_t declared) {
    std::vector<uint8_t> header(512, 0);
    std::copy(name.begin(), name.end(), header.begin());
    const auto octal = [&](size_t at, size_t width, uint32_t value) {
        std::snprintf(reinterpret_cast<char*>(&header[at]), width, "%0*o", static_cast<int>(width - 1), value);
    };
    octal(100, 8, 0644);
    octal(108, 8, 0);
    octal(116, 8, 0);
    octal(124, 12, declared);
    octal(136, 12, 0);
    header[156] = '0';
    std::copy_n(
        "ustar\0"
        "00",
        8, header.begin() + 257);
    std::fill_n(header.begin() + 148, 8, ' ');
    uint32_t sum = 0;
    for (const uint8_t b : header) sum += b;
    std::snprintf(reinterpret_cast<char*>(&header[148]), 8, "%06o", sum);
    header[155] = ' ';
    std::vector<uint8_t> tar = header;
    tar.insert(tar.end(), data.begin(), data.end());
    if (data.size() >= declared) {
        tar.resize((tar.size() + 511) / 512 * 512, 0);
        tar.resize(tar.size() + 1024, 0);
    }
    return tar;
}

TEST(DiskArchiveCheck, AMemberNeverGivesMoreOrFewerBytesThanItDeclares) {
    struct Case {
        const char* what;
        std::vector<uint8_t> archive;
        uint64_t total;  // what the member gave before it ended or failed
        bool failed;
        bool indexed = true;  // else refused when indexed: no member to read
    };
    const Case cases[] = {
        {"a sound stored zip member", stored_zip("FILE.TXT", "0123456789", 10), 10, false},
        {"a zip member longer than it declares", stored_zip("FILE.TXT", "0123456789", 4), 0, true},
        {"a zip member shorter than it declares", stored_zip("FILE.TXT", "0123456789", 20), 10, true},
        {"a sound tar member", tar_of("FILE.TXT", std::string(700, 'x'), 700), 700, false},
        // Indexing reads on to the next header: refused there.
        {"a tar cut inside its member", tar_of("FILE.TXT", std::string(40000, 'x'), 100000), 0, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const ArchiveCheck check = check_disk_archive(c.archive);
        EXPECT_EQ(check.broken, "");
        ASSERT_EQ(check.reads.size(), c.indexed ? 1u : 0u);
        if (!c.indexed) continue;
        const MemberRead& read = check.reads[0];
        EXPECT_EQ(read.path, "FILE.TXT");
        EXPECT_TRUE(read.opened);
        EXPECT_EQ(read.failed, c.failed);
        if (!c.failed) EXPECT_EQ(read.total, c.total);
        else EXPECT_LE(read.total, c.total);
    }
}

}  // namespace
}  // namespace zarn::test
