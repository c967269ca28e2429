// Stand-ins for the terminal behind a TerminalScreen: one that records every
// write, so tests see how many there were and what each held, and one that
// also has a size the test changes (from another thread too), and counts
// its writes where another thread can read the count.
#pragma once

#include <atomic>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/terminal/terminal_screen.h"

namespace zarn::test {

class RecordingSink : public host::OutputSink {
public:
    void write(std::string_view bytes) override { writes.emplace_back(bytes); }
    std::vector<std::string> writes;
};

class SizedSink : public RecordingSink {
public:
    void write(std::string_view bytes) override {
        RecordingSink::write(bytes);
        ++write_count;
    }
    std::optional<host::TerminalSize> size() const override { return terminal.load(); }
    std::atomic<host::TerminalSize> terminal{host::TerminalSize{80, 25}};
    std::atomic<int> write_count{0};
};

}  // namespace zarn::test
