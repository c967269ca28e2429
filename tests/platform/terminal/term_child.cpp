// A child program for the console tests: it writes what it is told, reports
// what its standard input is, sleeps, or ends by a signal.
//
//   term_child write OUT ERR CODE   OUT to stdout, ERR to stderr (\n and \xHH
//                                   decoded), then exit status CODE
//   term_child lines N              "line 01\n" ... "line N\n"
//   term_child stdin                "eof" when stdin is at its end, else "data"
//   term_child sleep SECONDS        sleeps, then exit status 0
//   term_child signal N             ends itself with signal N
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace zarn::test {
namespace {

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::string unescape(const char* text) {
    std::string out;
    for (const char* p = text; *p != '\0'; ++p) {
        if (p[0] == '\\' && p[1] == 'n') {
            out += '\n';
            ++p;
        } else if (p[0] == '\\' && p[1] == 'x' && hex_digit(p[2]) >= 0 && hex_digit(p[3]) >= 0) {
            out += static_cast<char>(hex_digit(p[2]) * 16 + hex_digit(p[3]));
            p += 3;
        } else {
            out += *p;
        }
    }
    return out;
}

void write_all(int fd, const std::string& text) {
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n <= 0) return;
        done += static_cast<size_t>(n);
    }
}

}  // namespace
}  // namespace zarn::test

using namespace zarn::test;

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "write" && argc == 5) {
        write_all(STDOUT_FILENO, unescape(argv[2]));
        write_all(STDERR_FILENO, unescape(argv[3]));
        return std::atoi(argv[4]);
    }
    if (mode == "lines" && argc == 3) {
        const int count = std::atoi(argv[2]);
        for (int i = 1; i <= count; ++i) std::printf("line %02d\n", i);
        return 0;
    }
    if (mode == "stdin" && argc == 2) {
        char c;
        const ssize_t n = read(STDIN_FILENO, &c, 1);
        write_all(STDOUT_FILENO, n == 0 ? "eof" : "data");
        return 0;
    }
    if (mode == "sleep" && argc == 3) {
        sleep(static_cast<unsigned>(std::atoi(argv[2])));
        return 0;
    }
    if (mode == "signal" && argc == 3) {
        std::signal(std::atoi(argv[2]), SIG_DFL);
        raise(std::atoi(argv[2]));
        return 99;
    }
    std::fprintf(stderr, "term_child: bad arguments\n");
    return 2;
}
