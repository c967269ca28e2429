// A fresh directory for a test, removed with everything in it at the end.
#pragma once

#include <string>
#include <string_view>

namespace zarn::test {

class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    // The directory, as an absolute path without symbolic links.
    const std::string& path() const { return path_; }
    // `relative` below this directory.
    std::string at(std::string_view relative) const;
    // Makes `name` in this directory a symbolic link to `target` and gives
    // its path; throws when it cannot. A device, or anything else outside
    // the directory, goes to code under test this way as a file to write:
    // should that code wrongly replace the name it was given, it replaces
    // the link and never the device itself.
    std::string link_to(std::string_view name, const std::string& target) const;

private:
    std::string path_;
};

}  // namespace zarn::test
