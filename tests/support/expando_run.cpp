#include "tests/support/expando_run.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <pty.h>
#include <stdexcept>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

extern char** environ;

namespace zarn::expando_test {

namespace {

bool is_locale_variable(std::string_view entry) {
    return entry.starts_with("LANG=") || entry.starts_with("LANGUAGE=") || entry.starts_with("LC_");
}

std::vector<std::string> child_environment(const std::vector<std::string>& locale_env) {
    std::vector<std::string> env;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        if (!is_locale_variable(*entry)) env.emplace_back(*entry);
    }
    env.insert(env.end(), locale_env.begin(), locale_env.end());
    return env;
}

std::vector<char*> pointers(std::vector<std::string>& strings) {
    std::vector<char*> result;
    for (std::string& s : strings) result.push_back(s.data());
    result.push_back(nullptr);
    return result;
}

// Reads `fd` to its end. A pseudo-terminal's master reports EIO once the
// slave side is closed by the child's exit; that is its end too.
std::string read_all(int fd) {
    std::string bytes;
    char buffer[4096];
    for (;;) {
        ssize_t n = read(fd, buffer, sizeof buffer);
        if (n > 0) {
            bytes.append(buffer, static_cast<size_t>(n));
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else {
            return bytes;
        }
    }
}

int wait_for(pid_t pid) {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

RunResult run_expando(const std::filesystem::path& dir, const std::vector<std::string>& args,
                      StdoutKind kind, const std::vector<std::string>& locale_env) {
    std::vector<std::string> argv_strings{EXPANDO_PATH};
    argv_strings.insert(argv_strings.end(), args.begin(), args.end());
    std::vector<std::string> env_strings = child_environment(locale_env);
    std::vector<char*> argv = pointers(argv_strings);
    std::vector<char*> envp = pointers(env_strings);

    int read_end = -1;
    int write_end = -1;
    if (kind == StdoutKind::pipe) {
        int fds[2];
        if (pipe(fds) != 0) throw std::runtime_error("pipe failed");
        read_end = fds[0];
        write_end = fds[1];
    } else {
        termios raw{};
        cfmakeraw(&raw);
        if (openpty(&read_end, &write_end, nullptr, &raw, nullptr) != 0) throw std::runtime_error("openpty failed");
    }

    pid_t pid = fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
        close(read_end);
        if (chdir(dir.c_str()) != 0 || dup2(write_end, STDOUT_FILENO) < 0) _exit(127);
        close(write_end);
        execve(argv[0], argv.data(), envp.data());
        _exit(127);
    }
    close(write_end);
    RunResult result;
    result.output = read_all(read_end);
    close(read_end);
    result.exit_status = wait_for(pid);
    return result;
}

ScratchDir::ScratchDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "expando-test-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

ScratchDir::~ScratchDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

void write_file(const std::filesystem::path& file, std::string_view bytes) {
    std::ofstream out(file, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + file.string());
}

void write_file(const std::filesystem::path& file, const std::vector<uint8_t>& bytes) {
    write_file(file, as_string(bytes));
}

std::optional<std::string> read_file(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::nullopt;
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<uint8_t> sample_data(size_t size, uint32_t seed) {
    using namespace std::string_view_literals;
    static constexpr std::string_view WORDS[] = {
        "the "sv, "old "sv, "mill "sv, "stands "sv, "over "sv, "a "sv, "dark "sv, "fen; "sv,
        "Zarn "sv, "waits.\r\n"sv, "\x00\x01\x02"sv, "\xFF\xFE"sv, "gate "sv, "of "sv, "iron "sv,
    };
    std::vector<uint8_t> data;
    data.reserve(size);
    uint32_t state = seed;
    while (data.size() < size) {
        state = state * 1664525u + 1013904223u;
        uint32_t pick = state >> 24;
        if (pick < 200) {
            std::string_view word = WORDS[pick % std::size(WORDS)];
            data.insert(data.end(), word.begin(), word.end());
        } else {
            data.push_back(static_cast<uint8_t>(state >> 8));  // a stray byte now and then
        }
    }
    data.resize(size);
    return data;
}

std::string as_string(const std::vector<uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

std::string length_field(uint32_t length) {
    std::string field(4, '\0');
    for (int i = 0; i < 4; ++i) field[static_cast<size_t>(i)] = static_cast<char>(length >> (8 * i));
    return field;
}

std::string screen_bytes(uint32_t cells, uint32_t blocks, std::string_view empty, std::string_view full) {
    std::string bytes = "Decompress In Progress.  Please Be Patient...\n";
    for (uint32_t i = 0; i < cells; ++i) bytes += empty;
    bytes += '\r';
    for (uint32_t i = 0; i < blocks; ++i) bytes += full;
    return bytes;
}

}  // namespace zarn::expando_test
