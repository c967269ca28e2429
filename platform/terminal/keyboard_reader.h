// Keys from a file descriptor (the terminal, or whatever standard input
// is): bytes are read as they come and decoded one key at a time; bytes
// typed ahead wait in a buffer for the next read, like DOS's keyboard buffer.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "platform/console/console.h"

namespace zarn::host {

// How long a lone ESC waits for the rest of a sequence, in milliseconds.
inline constexpr int ESCAPE_WAIT_MS = 25;

class KeyReader {
public:
    explicit KeyReader(int fd) : fd_(fd) {}

    int fd() const { return fd_; }

    // Waits for the next whole key (see decode_key). Returns KEY_INPUT_ENDED
    // once the input has ended and the buffer holds no more keys, and
    // KEY_WOKEN when the wake descriptor is readable before a key begins
    // (the caller takes what it reads there).
    int read_key();

    // A descriptor whose readability ends a wait for a key (-1: none).
    void wake_on(int fd) { wake_fd_ = fd; }

    // Reads what the input holds right now, without waiting. Ctrl-C bytes are
    // not kept: the result is how many there were. The other bytes wait for
    // read_key (beyond the buffer's room they are lost, as on a full DOS
    // keyboard buffer).
    int take_available_input();

    // Drops every byte the buffer holds; the result is how many of them were
    // Ctrl-C.
    int drop_buffered_input();

    // For a wait that takes no key: drops what the buffer holds, waits until
    // the input or the wake descriptor is readable, and drops what the input
    // holds then. Returns KEY_CTRL_C when a Ctrl-C was among the bytes
    // dropped, else KEY_INPUT_ENDED once the input has ended, else KEY_WOKEN.
    int drop_input_until_woken();

    // True once the input has reached its end.
    bool ended() const { return ended_; }

private:
    // Reads what is there after waiting up to `timeout_ms` (-1: no limit).
    // False when nothing came in that time or the input ended.
    bool fill(int timeout_ms);
    // Waits until the input or the wake descriptor is readable; false for
    // the wake descriptor.
    bool wait_for_input();
    void append(const uint8_t* bytes, std::size_t count);
    void consume(std::size_t count);

    int fd_;
    int wake_fd_ = -1;
    std::array<uint8_t, 256> buffer_{};
    std::size_t length_ = 0;
    bool ended_ = false;
};

}  // namespace zarn::host
