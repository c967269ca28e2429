/*
 * Raw bytes from the descriptor collect in one fixed buffer, and keys are decoded from its front.
 * read_key alternates decoding with waiting and refilling, while the take and drop calls empty the
 * descriptor or the buffer without decoding and count the Ctrl-C bytes they remove. An end or
 * failure of the input sets a flag that is never cleared, and bytes already buffered are still
 * decoded after it.
 */
#include "platform/terminal/keyboard_reader.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <span>

#include "platform/terminal/keyboard_decoder.h"

namespace zarn::host {

int KeyReader::read_key() {
    bool idle = false;
    for (;;) {
        const DecodedKey d = decode_key(std::span(buffer_.data(), length_), idle || ended_);
        if (d.status == DecodeStatus::key) {
            consume(d.length);
            return d.key;
        }
        if (d.status == DecodeStatus::dropped) {
            consume(d.length);
            // The bytes behind a dropped sequence start afresh, so they get their own wait before
            // counting as unfinished.
            idle = false;
            continue;
        }
        if (length_ == 0 && ended_) return KEY_INPUT_ENDED;
        if (length_ == 0 && !wait_for_input()) return KEY_WOKEN;
        // Nothing buffered: wait as long as it takes. Part of a sequence: wait
        // briefly for the rest, then take what is there as it stands.
        const int timeout = length_ == 0 ? -1 : ESCAPE_WAIT_MS;
        // A lone ESC shows the path: the first decode needs more, 25 ms pass without input, idle
        // turns true and the next decode gives 27.
        idle = !fill(timeout);
    }
}

int KeyReader::take_available_input() {
    int interrupts = 0;
    for (;;) {
        pollfd p{fd_, POLLIN, 0};
        const int ready = ended_ ? 0 : poll(&p, 1, 0);
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) return interrupts;
        uint8_t chunk[256];
        const ssize_t n = read(fd_, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            ended_ = true;
            return interrupts;
        }
        uint8_t kept[sizeof chunk];
        std::size_t k = 0;
        for (ssize_t i = 0; i < n; ++i) {
            if (chunk[i] == KEY_CTRL_C) ++interrupts;
            else kept[k++] = chunk[i];
        }
        // Ctrl-C was filtered out before this, so it is counted even when the buffer is full.
        append(kept, k);
    }
}

int KeyReader::drop_buffered_input() {
    int interrupts = 0;
    for (std::size_t i = 0; i < length_; ++i) {
        if (buffer_[i] == KEY_CTRL_C) ++interrupts;
    }
    length_ = 0;
    return interrupts;
}

int KeyReader::drop_input_until_woken() {
    int interrupts = drop_buffered_input();
    if (!ended_ && wait_for_input()) {
        interrupts += take_available_input();
        // Clears what the line above has just buffered; its Ctrl-C bytes are already counted, so
        // none is counted twice.
        interrupts += drop_buffered_input();
    }
    if (interrupts > 0) return KEY_CTRL_C;
    return ended_ ? KEY_INPUT_ENDED : KEY_WOKEN;
}

bool KeyReader::wait_for_input() {
    for (;;) {
        pollfd p[2] = {{fd_, POLLIN, 0}, {wake_fd_, POLLIN, 0}};
        // With no wake descriptor only the first entry is polled. A failed poll counts as input,
        // leaving fill to meet the error.
        const int ready = poll(p, wake_fd_ < 0 ? 1 : 2, -1);
        if (ready < 0 && errno == EINTR) continue;
        // The input first: a key that came with a resize is not held back.
        if (ready < 0 || p[0].revents != 0) return true;
        if (p[1].revents != 0) return false;
    }
}

bool KeyReader::fill(int timeout_ms) {
    if (ended_) return false;
    for (;;) {
        pollfd p{fd_, POLLIN, 0};
        const int ready = poll(&p, 1, timeout_ms);
        if (ready < 0 && errno == EINTR) continue;
        if (ready == 0) return false;
        if (ready < 0) {
            ended_ = true;
            return false;
        }
        uint8_t chunk[256];
        const std::size_t room = buffer_.size() - length_;
        // A full buffer reads as silence, so read_key decodes what it holds and thereby makes
        // room.
        if (room == 0) return false;
        const ssize_t n = read(fd_, chunk, room < sizeof chunk ? room : sizeof chunk);
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (n <= 0) {
            ended_ = true;
            return false;
        }
        append(chunk, static_cast<std::size_t>(n));
        return true;
    }
}

void KeyReader::append(const uint8_t* bytes, std::size_t count) {
    const std::size_t room = buffer_.size() - length_;
    if (count > room) count = room;
    std::memcpy(buffer_.data() + length_, bytes, count);
    length_ += count;
}

void KeyReader::consume(std::size_t count) {
    // The ranges may overlap, hence memmove; count must not exceed length_.
    std::memmove(buffer_.data(), buffer_.data() + count, length_ - count);
    length_ -= count;
}

}  // namespace zarn::host
