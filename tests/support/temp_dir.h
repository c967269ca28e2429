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

private:
    std::string path_;
};

}  // namespace zarn::test
