// Where the packer takes its bytes from and where it puts the archive: a
// file, or memory. Reads and writes are in blocks of the caller's size.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace zarn {

class ByteSource {
public:
    virtual ~ByteSource() = default;
    // Fills the front of `into`; returns the count of bytes read, 0 at the
    // end, -1 on an error.
    virtual long read(std::span<uint8_t> into) = 0;
};

class ByteSink {
public:
    virtual ~ByteSink() = default;
    // Writes all of `bytes`; false when they could not be written.
    virtual bool write(std::span<const uint8_t> bytes) = 0;
};

// A source over bytes in memory.
class MemorySource : public ByteSource {
public:
    explicit MemorySource(std::span<const uint8_t> bytes) : rest_(bytes) {}
    long read(std::span<uint8_t> into) override;

private:
    std::span<const uint8_t> rest_;
};

// A sink that appends to a vector.
class VectorSink : public ByteSink {
public:
    explicit VectorSink(std::vector<uint8_t>& out) : out_(out) {}
    bool write(std::span<const uint8_t> bytes) override {
        out_.insert(out_.end(), bytes.begin(), bytes.end());
        return true;
    }

private:
    std::vector<uint8_t>& out_;
};

// A source reading a file descriptor, and a sink writing one.
class FileSource : public ByteSource {
public:
    explicit FileSource(int fd) : fd_(fd) {}
    long read(std::span<uint8_t> into) override;

private:
    int fd_;
};

class FileSink : public ByteSink {
public:
    explicit FileSink(int fd) : fd_(fd) {}
    bool write(std::span<const uint8_t> bytes) override;

private:
    int fd_;
};

}  // namespace zarn
