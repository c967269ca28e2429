/*
 * Builds FAT disk images by running mkfs.fat and the mtools programs on a host file, and makes or
 * finds bytes for tests to compare. The ToolImage methods that change an image each put together
 * one command line and hand it to tool(), which turns a non-zero exit status into a test failure.
 * An image has to be formatted before anything is put in it, and a subdirectory made before a file
 * is copied there.
 */
#include "tests/support/fat_images.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>

#include "platform/dos/ascii_case.h"
#include "tests/support/run_program.h"
#include "tests/support/test_files.h"

namespace zarn::test {

std::string find_tool(const std::string& name) {
    std::string dirs = getenv("PATH") != nullptr ? getenv("PATH") : "";
    dirs += ":/usr/sbin:/sbin";
    std::size_t start = 0;
    while (start <= dirs.size()) {
        // The last directory has no colon after it, so find gives npos and min makes that the end
        // of the string; the next start is then past the end and the loop stops. Empty parts of
        // PATH are skipped.
        const std::size_t end = std::min(dirs.find(':', start), dirs.size());
        const std::string candidate = dirs.substr(start, end - start) + "/" + name;
        if (end > start && access(candidate.c_str(), X_OK) == 0) return candidate;
        start = end + 1;
    }
    return "";
}

bool have_fat_tools() {
    // The search runs on the first call and its answer is kept for the rest of the process.
    static const bool found = [] {
        for (const char* tool : {"mkfs.fat", "mformat", "mcopy", "mmd", "mdel", "mattrib", "mdir"}) {
            if (find_tool(tool).empty()) return false;
        }
        return true;
    }();
    return found;
}

std::vector<uint8_t> pattern(std::size_t size, uint32_t seed) {
    std::vector<uint8_t> bytes(size);
    uint32_t x = seed * 2654435761u + 1;
    for (uint8_t& b : bytes) {
        x = x * 1103515245u + 12345u;
        // Bits 16 to 23 are used because the low bits of such a generator repeat in very short
        // cycles; the lowest one merely alternates.
        b = static_cast<uint8_t>(x >> 16);
    }
    return bytes;
}

namespace {

RunResult run_tool(const std::vector<std::string>& argv) {
    // LC_ALL=C asks for untranslated messages, since mdir_free_bytes looks for fixed English
    // words.
    return run_program({.argv = argv, .env = {"MTOOLS_SKIP_CHECK=1", "MTOOLS_NO_VFAT=", "LC_ALL=C"}});
}

}  // namespace

bool ToolImage::tool(const std::vector<std::string>& argv) {
    const RunResult out = run_tool(argv);
    if (out.status == 0) return true;
    std::string line;
    for (const std::string& a : argv) line += a + " ";
    // This failure does not end the test, so callers use the returned false to stop.
    ADD_FAILURE() << line << "-> " << out.status << "\n" << out.out;
    return false;
}

bool ToolImage::format(unsigned size_kb, std::vector<std::string> options) {
    std::vector<std::string> argv = {find_tool("mkfs.fat")};
    argv.insert(argv.end(), options.begin(), options.end());
    // The size counts units of 1024 bytes, so 1440 gives a file of FLOPPY_IMAGE_SIZE bytes.
    argv.insert(argv.end(), {"-C", path_, std::to_string(size_kb)});
    return tool(argv);
}

bool ToolImage::format_floppy(unsigned size_kb) {
    return tool({find_tool("mformat"), "-C", "-i", path_, "-f", std::to_string(size_kb), "::"});
}

bool ToolImage::copy_in(const std::string& dos_path, const std::vector<uint8_t>& content) {
    // Each call reuses this host file, so an image in the same directory must not be named
    // "content".
    const std::string host = dir_.at("content");
    write_file(host, content);
    return copy_file(host, dos_path);
}

bool ToolImage::copy_file(const std::filesystem::path& host_file, const std::string& dos_path) {
    return tool({find_tool("mcopy"), "-i", path_, host_file.string(), "::" + dos_path});
}

bool ToolImage::make_dir(const std::string& dos_path) { return tool({find_tool("mmd"), "-i", path_, "::" + dos_path}); }

bool ToolImage::remove(const std::string& dos_path) { return tool({find_tool("mdel"), "-i", path_, "::" + dos_path}); }

bool ToolImage::make_read_only(const std::string& dos_path) {
    return tool({find_tool("mattrib"), "-i", path_, "+r", "::" + dos_path});
}

int64_t ToolImage::mdir_free_bytes() {
    const RunResult out = run_tool({find_tool("mdir"), "-i", path_, "::"});
    const std::size_t end = out.out.find(" bytes free");
    if (out.status != 0 || end == std::string::npos) return -1;
    // Goes back to the start of the line that holds the words. With no newline before them, rfind
    // gives npos and adding 1 wraps to 0, the start of the output.
    std::size_t start = out.out.rfind('\n', end) + 1;
    std::string digits;
    for (; start < end; ++start) {
        if (out.out[start] >= '0' && out.out[start] <= '9') digits += out.out[start];
    }
    return digits.empty() ? -1 : std::stoll(digits);
}

std::size_t entry_at(const std::vector<uint8_t>& image, std::size_t at, std::string_view name) {
    // Directory entries are 32 bytes long and begin with the padded name, so the search compares
    // at each multiple of 32 from the given offset.
    for (std::size_t e = at; e + 32 <= image.size(); e += 32) {
        if (std::equal(name.begin(), name.end(), image.begin() + static_cast<std::ptrdiff_t>(e))) return e;
    }
    ADD_FAILURE() << "no entry " << name;
    return 0;
}

bool image_of_directory(const TempDir& temp, const std::filesystem::path& dir, const std::string& image_name) {
    ToolImage image(temp, image_name);
    if (!image.format(1440)) return false;
    for (const std::filesystem::directory_entry& entry : std::filesystem::directory_iterator(dir)) {
        // Names must be unique once in capitals, and the first failed copy ends the work. The
        // finished image stays in temp after the ToolImage object is gone.
        if (!image.copy_file(entry.path(), host::to_ascii_upper(entry.path().filename().string()))) return false;
    }
    return true;
}

}  // namespace zarn::test
