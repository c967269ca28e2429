// C streams over drive files: a writer that fails mid-way makes the stream's
// writes fail, however large and however many, and the close says so.
#include "platform/dos/drive_stream.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <span>

namespace zarn::test {
namespace {

using namespace zarn::host;

// Takes `room` bytes, then fails every write as a file-size limit does.
class FullWriter : public DriveWriter {
public:
    explicit FullWriter(size_t room, size_t* taken) : room_(room), taken_(taken) {}
    bool write(std::span<const uint8_t> data) override {
        if (data.size() > room_ - *taken_) {
            errno = EFBIG;
            return false;
        }
        *taken_ += data.size();
        return true;
    }
    int set_mode(unsigned) override { return 0; }
    int close() override { return 0; }

private:
    size_t room_;
    size_t* taken_;
};

TEST(DriveStream, AFailingWriterFailsTheWritesWithoutReadingPastThem) {
    size_t taken = 0;
    std::FILE* stream = write_stream(std::make_unique<FullWriter>(300000, &taken));
    ASSERT_NE(stream, nullptr);
    // The block ends where an unreadable page begins, so a stream that
    // reads past what it was given fails the test at once.
    constexpr size_t BLOCK = 262144;
    const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    void* map = mmap(nullptr, BLOCK + page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(map, MAP_FAILED);
    auto* base = static_cast<uint8_t*>(map);
    ASSERT_EQ(mprotect(base + BLOCK, page, PROT_NONE), 0);
    std::memset(base, 0xDB, BLOCK);
    const std::span<const uint8_t> block(base, BLOCK);
    // A little in the stream's buffer first, as a header would leave.
    size_t written = std::fwrite(block.data(), 1, 1000, stream);
    // The expander's output window writes 256 KiB at a time: the second
    // block no longer fits, and every later one must fail as well, not run
    // the stream's buffer past its end.
    for (int i = 0; i < 8; ++i) written += std::fwrite(block.data(), 1, block.size(), stream);
    EXPECT_LT(written, 1000 + 8 * block.size());
    EXPECT_LE(taken, 300000u);
    EXPECT_NE(std::ferror(stream), 0);
    std::fclose(stream);
    munmap(map, BLOCK + page);
}

}  // namespace
}  // namespace zarn::test
