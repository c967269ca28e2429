// A pipe standing in for the terminal's keyboard: the test types into one
// end, the code under test reads the other.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

namespace zarn::test {

class InputPipe {
public:
    InputPipe() {
        if (pipe(fds_) != 0) ADD_FAILURE() << "pipe";
    }
    ~InputPipe() {
        close(fds_[0]);
        if (fds_[1] >= 0) close(fds_[1]);
    }
    InputPipe(const InputPipe&) = delete;
    InputPipe& operator=(const InputPipe&) = delete;

    void type(const std::string& bytes) {
        ASSERT_EQ(write(fds_[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    }
    // Closes the typing end: the reader sees the end of its input.
    void end() {
        close(fds_[1]);
        fds_[1] = -1;
    }
    int fd() const { return fds_[0]; }

private:
    int fds_[2] = {-1, -1};
};

}  // namespace zarn::test
